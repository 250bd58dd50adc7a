// The main window: the controls at their fixed places, the menus, the dialogs, and
// the event handlers that wire each user action to the image list and the join.
//
// The handlers' bodies live in main_window_commands.cpp; main_window.cpp builds
// the window, wires every event to its handler through one guard, and gives the
// handlers a few short helpers (change the list, refresh the state).
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/image_list.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "ui/message_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tessera {

class FileDialog;
class FileListView;
class SpinEdit;
class StatusPanels;

// Every modal call of the window goes through here, so a test can answer it
// without a timer racing a dialog. The window's constructor fills in the real ones.
struct Dialogs {
    // The application's message box: text, caption, mb:: flags; returns IDOK/IDYES/IDNO.
    // The error box shows through it too.
    MessageBoxFunction messageBox;
    // The open dialog: the chosen files as full paths in the dialog's order; empty when cancelled.
    std::function<QStringList()> openFiles;
    // The save dialog: the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>()> saveFile;
    // The About dialog, shown modally. The application shell supplies it.
    std::function<void()> about;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Dialogs dialogs;

    // How long a join or an addition of files runs before its progress box comes.
    std::chrono::milliseconds progressDelay{1000};

    // The components, by their names, in the order the window class declares them.
    QPushButton* bbRun = nullptr;
    FileDialog* odFileSelect = nullptr;
    QPushButton* bbFileSelect = nullptr;
    FileDialog* sdFileSave = nullptr;
    QPushButton* btSaveFile = nullptr;
    QLineEdit* edFileSave = nullptr;
    QMenu* File1 = nullptr;
    QAction* N1 = nullptr;
    QAction* S1 = nullptr;
    QMenu* Help1 = nullptr;
    QPushButton* bbClear = nullptr;
    FileListView* lvFileSelect = nullptr;
    QPushButton* bbDelete = nullptr;
    QPushButton* bbUp = nullptr;
    QPushButton* bbDown = nullptr;
    QCheckBox* cbTurn = nullptr;
    SpinEdit* seTurn = nullptr;
    QMenu* Run = nullptr;
    QAction* About1 = nullptr;
    QAction* N2 = nullptr;
    QAction* TesseraX1 = nullptr;
    QLabel* Label2 = nullptr;
    StatusPanels* StatusBar1 = nullptr;
    QAction* R1 = nullptr;
    QLabel* imView = nullptr;
    QFrame* bvView = nullptr;
    QComboBox* cbPalleat = nullptr;
    QLabel* Label1 = nullptr;

    // "OUTPUT.BMP" in the working folder, or in the home folder when the working
    // folder cannot be written to: never beside the program, whose folder is not
    // its users' to write.
    static QString defaultOutputPath();

    // The desktop session is ending: close without the quit question.
    void endSession();

public slots:
    // Part of the window's life.
    void FormCreate();
    void FormShow();
    // Answers a close request: true lets the window close.
    bool FormClose();

    // The commands and events, in the order the window class declares them.
    void bbFileSelectClick();
    void bbRunClick();
    void btSaveFileClick();
    void bbClearClick();
    void bbDeleteClick();
    void lvFileSelectClick();
    void bbUpClick();
    void bbDownClick();
    void lvFileSelectKeyDown(int key, Qt::KeyboardModifiers shift);
    void lvFileSelectDblClick();
    void lvFileSelectColumnClick(int column);
    void About1Click();
    void TesseraX1Click();
    void seTurnChange();
    void N1Click();
    void S1Click();
    void R1Click();
    void cbTurnClick();
    // Files dropped from the file manager, as local paths in the drop's order.
    void WMDropFiles(const QStringList& paths);

public:
    // Helpers for the handlers.

    // Runs `change` on the list's entries as the user left them in the view, shows
    // the result and refreshes the state, also when `change` fails part way.
    void changeList(const std::function<void(ImageList&)>& change);
    // Probes `paths` in order and appends a row for each; the first file refused
    // ends the batch, keeping the rows added before it.
    void addImageFiles(const QStringList& paths);
    // RefreshState on the list and the wrap controls, applied to the widgets.
    void refreshState();
    // Puts enabled states and panel texts on the widgets.
    void applyState(const ViewState& state);
    // The wrap settings as the controls hold them now (reads seTurn's Value).
    WrapSettings wrapSettings();
    // Loads a picture file into the preview; raises the picture loader's failure
    // and leaves the preview as it was.
    void loadPreview(const std::string& path);
    // Runs the join on the current list and settings with this window as its host.
    void runJoin();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Every handler is entered through here: a failure ends the handler, is shown
    // in the error box, and goes no further, so nothing unwinds into Qt.
    void guarded(const std::function<void()>& handler);
    template <typename... Args>
    auto handler(void (TfrmMain::*method)(Args...))
    {
        return [this, method](Args... args) { guarded([&] { (this->*method)(args...); }); };
    }

    void buildControls();
    void buildMenus();
    void buildDialogs();
    void wireEvents();
    void setTabOrder();

    // Set while a join or an addition of files runs: the window then paints itself
    // and shows progress, but runs no other command.
    class Busy {
    public:
        explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
        ~Busy() { flag_ = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        bool& flag_;
    };

    LayoutFields fields_;
    bool busy_ = false;
    bool shownOnce_ = false;
    bool sessionEnding_ = false;
};

}  // namespace tessera
