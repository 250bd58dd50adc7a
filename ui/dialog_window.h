// How every dialog and box of the program sits on the desktop.
//
// Nothing to minimize: a window manager that minimizes a dialog takes its owner,
// the main window, down with it, and a modal box minimized leaves the program
// blocked with nothing on screen. The flags ask for a title and a close button
// only, which GNOME's and KDE's window managers follow for a dialog. Openbox
// offers minimize on every dialog and utility window whatever the hints say, and
// leaves it out only for a toolbar; there the dialogs are announced as toolbars
// (which GNOME's would neither focus nor raise, so nowhere else).
//
// Never larger than the screen's free area, at any scale factor, and centred over
// the window that owns it: the main window, whichever window of another program
// had the keyboard when the box came up.
#pragma once

#include <Qt>

class QWidget;

namespace tessera {

// The window flags of a dialog or box: title and close button, nothing else.
Qt::WindowFlags dialogWindowFlags();

// Announces `dialog` as a window the running window manager does not minimize,
// where it would minimize a dialog. Call from showEvent, before it is mapped.
void keepFromMinimizing(QWidget& dialog);

// Shrinks `dialog` to the free area of its screen when it is larger, then centres
// it over `owner` (over the free area when there is none), moved wholly onto the
// screen. Call from the dialog's showEvent, after the base class has run.
void placeOnScreen(QWidget& dialog, const QWidget* owner);

}  // namespace tessera
