#include "app/application.h"

#include <QWidget>

#include <new>

#include "bitmap/errors.h"
#include "core/error_text.h"
#include "core/message_box.h"
#include "ui/message_dialog.h"

namespace tessera {

const std::string Application::kTitle = "Ｔｅｓｓｅｒａ";

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    messageBox = [](const std::string& text, const std::string& caption, int flags) {
        return showMessageBox(QApplication::activeWindow(), text, caption, flags);
    };
}

void Application::showException(const std::exception& failure)
{
    // A drag or a held button would otherwise keep the mouse while the box is up.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    const std::string message = outOfMemory ? std::string(messages::kOutOfMemory) : std::string(failure.what());
    messageBox(errorBoxText(message), kTitle, mb::ICONERROR | mb::OK);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        showException(failure);
    }
    return false;
}

}  // namespace tessera
