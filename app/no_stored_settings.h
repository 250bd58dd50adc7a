// Nothing is kept between runs. Qt's file dialog keeps its history, last folder
// and layout through QSettings under the name "QtProject" (~/.config/QtProject.conf)
// and reads them back on the next run, so a dialog would open as an earlier run
// left it, a side bar dragged shut included. Every settings file is sent nowhere.
#pragma once

namespace tessera {

// Call before the first dialog is made.
void storeNoSettings();

// Call before the application object is made. No desktop platform theme is
// loaded, whatever XDG_CURRENT_DESKTOP or QT_QPA_PLATFORMTHEME ask for: GTK's,
// which Debian recommends with Qt and which a GNOME desktop selects, starts GTK,
// and GTK creates ~/.config/gtk-3.0 and ~/.local/share at once; every desktop
// theme also brings the desktop's own file dialogs. The window's look is its own
// on every desktop anyway.
void leaveOutDesktopTheme();

}  // namespace tessera
