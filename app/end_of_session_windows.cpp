#include "app/end_of_session.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <csignal>
#include <thread>

#include <windows.h>

#include "files/pending_files.h"

namespace tessera {

namespace {

QPointer<QObject> endContext;
std::function<void()> endAction;

// Windows tells every top-level window that the session ends (WM_ENDSESSION) and
// ends the process soon after that message is answered. A join holds the window's
// thread until it ends, so a hidden window of a thread of its own takes the
// message: during a join it gives the output up at once, leaving no file behind,
// as SIGTERM does on Linux (during the commit the join finishes first); otherwise
// the window closes through its event loop.
LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION && wParam) {
        if (outputsPending())
            stopForSignal(SIGTERM);
        if (endContext)
            QMetaObject::invokeMethod(endContext.data(), [] { if (endAction) endAction(); }, Qt::QueuedConnection);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void watchSessionMessages()
{
    WNDCLASSW type{};
    type.lpfnWndProc = sessionWindowProc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"TesseraEndOfSession";
    if (!::RegisterClassW(&type))
        return;
    // Top level, never shown: a message-only window would not hear the broadcast.
    if (!::CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, type.hInstance,
                           nullptr))
        return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
}

}  // namespace

void watchEndOfSession(QObject* context, std::function<void()> onEnd)
{
    if (endContext)
        return;
    endContext = context;
    endAction = std::move(onEnd);
    std::thread(watchSessionMessages).detach();
}

}  // namespace tessera
