// The main window's frame on an X desktop: its edges do not resize it, while the
// window manager still offers to maximize it.
//
// A window manager offers maximize only for a window it may resize, openbox and
// GNOME's mutter alike, so a fixed size (the same least and greatest size) would
// take maximize away. Instead the window tells it to resize in steps larger than
// any screen from its own size: dragging an edge finds no other size to take, and
// a maximized window, for which both ignore the steps, fills the screen.
#pragma once

class QWidget;

namespace tessera {

// Call from the window's first showEvent, before it is mapped, with the window at
// the size its edges keep. On Windows the frame's edges answer as plain border;
// elsewhere off X it does nothing, and the platform keeps its frame.
void keepEdgesFromResizing(QWidget& window);

}  // namespace tessera
