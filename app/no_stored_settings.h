// Nothing is kept between runs. Qt's file dialog keeps its history, last folder
// and layout through QSettings under the name "QtProject" (~/.config/QtProject.conf)
// and reads them back on the next run, so a dialog would open as an earlier run
// left it, a side bar dragged shut included. Every settings file is sent nowhere.
#pragma once

namespace tessera {

// Call before the first dialog is made.
void storeNoSettings();

}  // namespace tessera
