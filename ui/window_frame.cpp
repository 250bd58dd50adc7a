#include "ui/window_frame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

// Larger than any screen, and small enough to stay within the hints' 32 bits at any
// scale factor.
constexpr int kResizeStep = 1 << 16;

#ifdef Q_OS_WIN
// Windows says it directly: the window's frame answers the pointer on its edges and
// corners as plain border, which no drag resizes, while the maximize box stays (its
// style keeps WS_MAXIMIZEBOX and WS_THICKFRAME, which maximize needs).
class FixedEdges final : public QAbstractNativeEventFilter {
public:
    explicit FixedEdges(QWidget& window) : window_(&window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        const MSG* msg = static_cast<const MSG*>(message);
        if (type != "windows_generic_MSG" || msg->message != WM_NCHITTEST || !window_ ||
            msg->hwnd != reinterpret_cast<HWND>(window_->winId()))
            return false;
        const LRESULT hit = ::DefWindowProcW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        switch (hit) {
        case HTLEFT: case HTRIGHT: case HTTOP: case HTBOTTOM:
        case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
            *result = HTBORDER;
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> window_;
};
#endif

}  // namespace

void keepEdgesFromResizing(QWidget& window)
{
#ifdef Q_OS_WIN
    static FixedEdges* filter = nullptr;
    if (!filter) {
        filter = new FixedEdges(window);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
    return;
#endif
    if (QGuiApplication::platformName() != u"xcb"_s)
        return;
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    handle->setBaseSize(window.size());
    handle->setSizeIncrement(QSize(kResizeStep, kResizeStep));
}

}  // namespace tessera
