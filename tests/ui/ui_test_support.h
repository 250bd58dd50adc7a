// What every window test shares: the program's own application object with the
// program's look, a home folder of the test's own, and a way to answer a real
// modal dialog from inside its loop.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/app_look.h"
#include "app/application.h"
#include "app/no_stored_settings.h"
#include "app/shell.h"

namespace tessera::testing {

inline Application& app()
{
    return *static_cast<Application*>(QCoreApplication::instance());
}

// HOME and the XDG folders in a fresh, empty folder for the whole run, set before
// Qt looks at them: the tests leave the user's own alone, and a test can see
// anything the program writes there.
class ScratchHome {
public:
    ScratchHome()
    {
        qputenv("HOME", home_.path().toLocal8Bit());
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qunsetenv(folder);
    }
    QString path() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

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

// One message box as the application was asked to show it.
struct RecordedBox {
    std::string text;
    std::string caption;
    int flags;
};

// The program's windows, shown and active, with every message box recorded and
// answered with `answer` instead of shown.
class OpenWindows {
public:
    Windows windows;
    TfrmMain* w = nullptr;
    std::vector<RecordedBox> boxes;
    int answer = IDOK;

    // Returns false when the window never became visible and active.
    bool open(int firstAnswer)
    {
        boxes.clear();
        answer = firstAnswer;
        app().messageBox = [this](const std::string& text, const std::string& caption, int flags) {
            boxes.push_back({text, caption, flags});
            return answer;
        };
        windows = createWindows(app());
        w = windows.frmMain.get();
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        // Without a window manager nothing else would give it the keyboard.
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }

    void close()
    {
        windows = {};
        w = nullptr;
    }
};

}  // namespace tessera::testing

#define TESSERA_UI_TEST_MAIN(TestClass)                  \
    int main(int argc, char** argv)                      \
    {                                                    \
        tessera::testing::ScratchHome home;              \
        tessera::leaveOutDesktopTheme();                 \
        tessera::Application application(argc, argv);   \
        tessera::applyAppLook(application);              \
        TestClass test;                                  \
        return QTest::qExec(&test, argc, argv);          \
    }
