// The event handlers of the main window: each user action wired to the image
// list, the probe and the join.
//
// The list model is the truth and the view mirrors it: a handler first copies the
// view's selection and focused row into the model, runs its operation, shows the
// model again and ends with a refresh of the state.
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include "core/image_probe.h"
#include "ui/file_list_view.h"
#include "ui/spin_edit.h"
#include "ui/wait_cursor.h"

namespace tessera {

namespace {

// Below this many files a batch is over before a cursor change could be seen.
constexpr qsizetype kBusyBatch = 16;

// File names are bytes on this system; Qt decodes them, encodeName gives them back.
std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Shows the rows the list has beyond those of the view, then the whole state.
// The rows come with their texts and go in as one block: row by row, every
// insertion and every text would make the view lay itself out again.
void showAddedRows(TfrmMain& w)
{
    FileListView* view = w.lvFileSelect;
    const ImageList& list = w.list();
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> rows;
    for (auto i = static_cast<std::size_t>(view->topLevelItemCount()); i < list.count(); ++i) {
        const ImageEntry& e = list.entry(i);
        rows.append(new QTreeWidgetItem({QString::fromStdString(e.path), QString::fromStdString(e.width),
                                         QString::fromStdString(e.height), QString::fromStdString(e.depth)}));
    }
    view->addTopLevelItems(rows);
    w.showList();
    view->setUpdatesEnabled(updates);
    w.refreshState();
}

// Probes `paths` in order and appends a row for each. The first file refused ends
// the batch: the rows before it stay, none after it is added, and the window
// still shows the rows and the state before the failure goes on to the error box.
void addImageFiles(TfrmMain& w, const QStringList& paths)
{
    w.readSelectionFromView();
    try {
        std::optional<WaitCursor> busy;
        if (paths.size() >= kBusyBatch)
            busy.emplace();
        for (qsizetype i = 0; i < paths.size(); ++i)
            AddImageFile(w.list(), nativePath(paths.at(i)));
    } catch (...) {
        showAddedRows(w);
        throw;
    }
    showAddedRows(w);
}

}  // namespace

void TfrmMain::FormCreate()
{
    edFileSave->setText(defaultOutputPath());
    cbPalleat->setCurrentIndex(0);
    refreshState();
}

void TfrmMain::FormShow()
{
    // From now on files dropped from the file manager arrive in WMDropFiles.
    setAcceptDrops(true);
}

void TfrmMain::bbFileSelectClick()
{
    const QStringList files = dialogs.openFiles();
    // A cancelled dialog adds nothing and still refreshes.
    addImageFiles(*this, files);
}

void TfrmMain::N1Click()
{
    bbFileSelectClick();
}

void TfrmMain::btSaveFileClick()
{
    // The join asks about an existing file; here the name is taken as chosen.
    if (const auto chosen = dialogs.saveFile())
        edFileSave->setText(*chosen);
}

void TfrmMain::S1Click()
{
    btSaveFileClick();
}

void TfrmMain::bbRunClick()
{
    runJoin();
}

void TfrmMain::R1Click()
{
    bbRunClick();
}

void TfrmMain::WMDropFiles(const QStringList& paths)
{
    // Nothing is filtered: the probe refuses folders and files of other kinds.
    addImageFiles(*this, paths);
}

void TfrmMain::bbClearClick()
{
    readSelectionFromView();
    list_.ClearEntries();
    showList();
    refreshState();
}

void TfrmMain::bbDeleteClick()
{
    readSelectionFromView();
    list_.DeleteSelectedFiles();
    showList();
    refreshState();
}

void TfrmMain::bbUpClick()
{
    readSelectionFromView();
    list_.MoveEntryUp();
    showList();
    refreshState();
}

void TfrmMain::bbDownClick()
{
    readSelectionFromView();
    list_.MoveEntryDown();
    showList();
    refreshState();
}

void TfrmMain::lvFileSelectClick()
{
    readSelectionFromView();
    list_.ReselectFocused();
    showList();
    refreshState();
}

void TfrmMain::lvFileSelectKeyDown(int key, Qt::KeyboardModifiers /*shift*/)
{
    // Delete acts whatever modifiers are held.
    readSelectionFromView();
    if (key == Qt::Key_Delete)
        list_.DeleteSelectedFiles();
    list_.ReselectFocused();
    showList();
    refreshState();
}

void TfrmMain::lvFileSelectDblClick()
{
    readSelectionFromView();
    list_.ReselectFocused();
    showList();
    // The focused row is shown, which need not be the first selected one. A file
    // the loader refuses ends the handler here: the preview keeps its picture.
    const auto focused = list_.focused();
    if (list_.selectedCount() > 0 && focused)
        loadPreview(list_.entry(*focused).path);
    refreshState();
}

void TfrmMain::lvFileSelectColumnClick(int column)
{
    readSelectionFromView();
    list_.SortByColumn(lvFileSelect->headerItem()->text(column).toStdString());
    showList();
    refreshState();
}

void TfrmMain::About1Click()
{
    if (dialogs.about)
        dialogs.about();
}

void TfrmMain::TesseraX1Click()
{
    close();
}

void TfrmMain::cbTurnClick()
{
    refreshState();
}

void TfrmMain::seTurnChange()
{
    // Each read may repair the text and so run this handler once more inside
    // itself; the inner run finds a value in range and only refreshes.
    if (seTurn->Value() < 0)
        seTurn->setValue(0);
    if (seTurn->Value() > 999)
        seTurn->setValue(999);
    refreshState();
}

}  // namespace tessera
