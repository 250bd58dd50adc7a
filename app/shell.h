// Start-up and the run of the program: the title, the two windows, the loop.
#pragma once

#include <memory>

#include "app/about_dialog.h"
#include "app/application.h"
#include "ui/main_window.h"

namespace tessera {

// The program's windows. The About dialog belongs to the main window, which
// destroys it first when it goes.
struct Windows {
    std::unique_ptr<TfrmMain> frmMain;
    TdlgVersionInf* dlgVersionInf = nullptr;
};

// Builds the main window (its creation hook guarded by the error box, so a
// failure there is shown and start-up goes on), then the hidden About dialog,
// and routes the window's message boxes and About through the application.
Windows createWindows(Application& app);

// The whole program: returns 0 on every path, a start-up failure shown in the error box.
int runTessera(int argc, char** argv);

}  // namespace tessera
