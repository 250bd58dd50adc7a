// What every window test shares: the program's own application object (so that
// its error box guard is in place) with the program's look, and a way to answer a
// real modal dialog from inside its loop.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/app_look.h"
#include "app/application.h"

namespace tessera::testing {

inline Application& app()
{
    return *static_cast<Application*>(QCoreApplication::instance());
}

// Calls `act` with the next modal widget once it is up. Call before the action
// that opens it; `act` records and presses a button, and asserts nothing.
inline void answerNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal || deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
        if (modal)
            act(modal);
    });
    timer->start();
}

}  // namespace tessera::testing

#define TESSERA_UI_TEST_MAIN(TestClass)                  \
    int main(int argc, char** argv)                      \
    {                                                    \
        tessera::Application application(argc, argv);   \
        tessera::applyAppLook(application);              \
        TestClass test;                                  \
        return QTest::qExec(&test, argc, argv);          \
    }
