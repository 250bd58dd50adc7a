#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace tessera {

// Held across a modal dialog or box: the window that was active before it opened
// is made active again when it returns, as the classic message box does. Where no
// window manager hands the keyboard back, it would otherwise go to whatever lies
// under the pointer.
class ReactivateOnReturn {
public:
    ReactivateOnReturn() : window_(QApplication::activeWindow()) {}
    ~ReactivateOnReturn()
    {
        if (window_ && window_->isVisible())
            window_->activateWindow();
    }
    ReactivateOnReturn(const ReactivateOnReturn&) = delete;
    ReactivateOnReturn& operator=(const ReactivateOnReturn&) = delete;

private:
    QPointer<QWidget> window_;
};

}  // namespace tessera
