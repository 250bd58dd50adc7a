#include "ui/error_box.h"

#include <QApplication>
#include <QWidget>
#include <QtGlobal>

#include "core/error_text.h"
#include "core/message_box.h"

namespace tessera {

void showErrorBox(const MessageBoxFunction& messageBox, std::exception_ptr failure) noexcept
{
    try {
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        messageBox(failureText(failure), std::string(kApplicationTitle), mb::ICONERROR | mb::OK);
    } catch (...) {
        // The box itself failed, memory gone most likely: leave a word where it can still be read.
        qCritical("tessera: a failure could not be shown in the error box");
    }
}

void runGuarded(const MessageBoxFunction& messageBox, const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (...) {
        showErrorBox(messageBox, std::current_exception());
    }
}

}  // namespace tessera
