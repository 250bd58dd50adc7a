/*
 * Gives reports and failures one way out: guarded work passes its failure to the replaceable
 * messageBox, which by default leads to showBox, while notify only logs.
 */
#include "app/application.h"

#include <QtGlobal>

#include "app/no_stored_settings.h"
#include "ui/error_box.h"

namespace tessera {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    storeNoSettings();
    messageBox = [this](const std::string& text, const std::string& caption, int flags) {
        return showBox(text, caption, flags);
    };
}

int Application::showBox(const std::string& text, const std::string& caption, int flags)
{
    // The QPointer turns null once the main window is destroyed, so a late box falls back to the
    // active window instead of a dangling owner.
    QWidget* owner = mainWindow_ ? mainWindow_.data() : QApplication::activeWindow();
    return showMessageBox(owner, text, caption, flags);
}

void Application::guarded(const std::function<void()>& work)
{
    runGuarded(messageBox, work);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        qCritical("tessera: a failure escaped the handler of a %s event: %s",
                  receiver ? receiver->metaObject()->className() : "Qt", failureMessage(std::current_exception()).c_str());
    }
    // Reached only after a failure; tells Qt the event was not handled.
    return false;
}

}  // namespace tessera
