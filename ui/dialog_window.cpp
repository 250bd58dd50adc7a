/*
 * Prepares a dialog for the desktop in three independent steps: choosing its window flags,
 * changing its X11 window type under one particular window manager, and fitting and centring it on
 * a screen. The X11 step is built only when Qt has xcb support and runs over Qt's own connection,
 * waiting for the server's answer to each query. If the manager's name cannot be read it counts as
 * empty, and the window type stays as Qt set it.
 */
#include "ui/dialog_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

#if QT_CONFIG(xcb)
// xcb hands out replies allocated with malloc and owned by the caller, hence free as the deleter.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE comes back only when the
    // request fails.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray readProperty(xcb_connection_t* connection, xcb_window_t window, const char* name, xcb_atom_t type)
{
    // The length counts 32-bit units, so at most 4096 bytes are read and a longer value is cut.
    const auto cookie = xcb_get_property(connection, 0, window, internAtom(connection, name), type, 0, 1024);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A property that is absent or of another type reads as empty.
    if (!reply || reply->type != type)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The name the running window manager gives itself on its check window.
QString windowManagerName(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QByteArray check = readProperty(connection, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.size() < int(sizeof(xcb_window_t)))
        return {};
    xcb_window_t manager;
    // Copied out because the byte array promises no alignment for a window id.
    std::memcpy(&manager, check.constData(), sizeof manager);
    return QString::fromUtf8(readProperty(connection, manager, "_NET_WM_NAME", internAtom(connection, "UTF8_STRING")));
}

bool managerMinimizesDialogs(xcb_connection_t* connection)
{
    // Queried on the first call only; a window manager started later goes unnoticed.
    static const bool minimizes = windowManagerName(connection).compare(u"Openbox"_s, Qt::CaseInsensitive) == 0;
    return minimizes;
}
#endif

}  // namespace

Qt::WindowFlags dialogWindowFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void keepFromMinimizing(QWidget& dialog)
{
#if QT_CONFIG(xcb)
    // Null on platforms other than X11, such as Wayland, where nothing is changed.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !managerMinimizesDialogs(connection))
        return;
    const xcb_atom_t toolbar = internAtom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    // winId() creates the native window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(dialog.winId()),
                        internAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &toolbar);
    xcb_flush(connection);
#else
    Q_UNUSED(dialog);
#endif
}

void placeOnScreen(QWidget& dialog, const QWidget* owner)
{
    const QWidget* over = owner ? owner->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : dialog.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is the window manager's; once the dialog has been shown it is known.
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));

    const QSize size = dialog.size().boundedTo(room);
    if (size != dialog.size()) {
        // Lowered first, since resize() would not go below the old minimum.
        dialog.setMinimumSize(dialog.minimumSize().boundedTo(size));
        dialog.resize(size);
    }

    const QSize outer = size + frame;
    const QPoint centre = over && over->isVisible() ? over->frameGeometry().center() : area.center();
    QPoint topLeft = centre - QPoint(outer.width() / 2, outer.height() / 2);
    // right() is the last pixel inside: with left 0, width 1920 and outer width 400, x stops at
    // 1919 + 1 - 400 = 1520.
    topLeft.setX(qBound(area.left(), topLeft.x(), area.right() + 1 - outer.width()));
    topLeft.setY(qBound(area.top(), topLeft.y(), area.bottom() + 1 - outer.height()));
    dialog.move(topLeft);
    // Told to the native window too, so that it goes out as the program's own
    // position, which a window manager keeps, rather than one it may choose.
    if (QWindow* window = dialog.windowHandle())
        window->setFramePosition(topLeft);
}

}  // namespace tessera
