// The application object: the message box every question and report goes
// through, the error box for failures outside the window's handlers (start-up,
// the run as a whole), and a last line behind the handlers' own guards.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

#include "ui/message_dialog.h"

namespace tessera {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // The message box: text, caption, mb:: flags; returns IDOK, IDYES or IDNO.
    // Tests replace it to answer without a modal loop.
    MessageBoxFunction messageBox;

    // The real box, centred over the main window: also when the user switched to
    // another program while a long join ran, when no window of ours is active.
    int showBox(const std::string& text, const std::string& caption, int flags);

    // The window every box is centred over; until there is one, the active window.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // Runs `work`; a failure is shown in the error box and does not escape.
    void guarded(const std::function<void()>& work);

    // Every handler catches its own failures. One that still reaches Qt's event
    // delivery is logged here and the loop goes on; nothing is shown, since Qt's
    // state after a throw through its own code cannot be trusted.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QPointer<QWidget> mainWindow_;
};

}  // namespace tessera
