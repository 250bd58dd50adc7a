#include "app/shell.h"

#include <QIcon>
#include <QPixmap>

#include "app/app_icon.h"
#include "app/app_look.h"
#include "app/end_of_session.h"
#include "app/no_stored_settings.h"
#include "ui/reactivate_on_return.h"

using namespace Qt::StringLiterals;

namespace tessera {

Windows createWindows(Application& app)
{
    Windows windows;
    windows.frmMain = std::make_unique<TfrmMain>();
    TfrmMain* main = windows.frmMain.get();
    app.setMainWindow(main);
    main->dialogs.messageBox = [&app](const std::string& text, const std::string& caption, int flags) {
        return app.messageBox(text, caption, flags);
    };
    app.guarded([main] { main->FormCreate(); });

    auto* about = new TdlgVersionInf(main);
    windows.dlgVersionInf = about;
    main->dialogs.about = [about] {
        ReactivateOnReturn reactivate;
        about->exec();
    };
    return windows;
}

int runTessera(int argc, char** argv)
{
    leaveOutDesktopTheme();
    Application app(argc, argv);
    // The desktop matches the window to tessera.desktop, whose name is the title.
    QApplication::setApplicationName(u"tessera"_s);
    QGuiApplication::setDesktopFileName(u"tessera"_s);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(tesseraIcon())));
    applyAppLook(app);
    // Whatever escapes start-up or the loop, of the program's own kinds or not,
    // ends in the error box; the exit code stays 0.
    app.guarded([&app] {
        Windows windows = createWindows(app);
        TfrmMain* main = windows.frmMain.get();
        watchEndOfSession(&app, [main] { main->endSession(); });
        main->show();
        app.exec();
    });
    return 0;
}

}  // namespace tessera
