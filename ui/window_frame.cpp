#include "ui/window_frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

// Larger than any screen, and small enough to stay within the hints' 32 bits at any
// scale factor.
constexpr int kResizeStep = 1 << 16;

}  // namespace

void keepEdgesFromResizing(QWidget& window)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        return;
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    handle->setBaseSize(window.size());
    handle->setSizeIncrement(QSize(kResizeStep, kResizeStep));
}

}  // namespace tessera
