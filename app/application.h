// The application layer: the one place where every failure that escapes an event
// handler is caught and shown, and the message box every question goes through.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

namespace tessera {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // What the desktop shows for the program, and the error box's caption.
    static const std::string kTitle;

    // The message box: text, caption, mb:: flags; returns IDOK, IDYES or IDNO.
    // Tests replace it to answer without a modal loop.
    std::function<int(const std::string& text, const std::string& caption, int flags)> messageBox;

    // The error box: the failure's message finished with "." where it needs one,
    // under the application title, with the error icon and one OK button.
    void showException(const std::exception& failure);

    // Runs `work`; a failure is shown in the error box and does not escape.
    template <typename Work>
    void guarded(Work&& work)
    {
        try {
            work();
        } catch (const std::exception& failure) {
            showException(failure);
        }
    }

    // Every event goes through here, so one guard covers every handler of every
    // window, nested message loops included; the loop then goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tessera
