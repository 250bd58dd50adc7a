// The event handlers of the main window: each user action wired to the image
// list, the probe and the join.
//
// The list view holds the entries: a handler hands it an operation, which runs on
// the entries as the user left them in the view and is shown at once, and ends
// with a refresh of the state.
#include "ui/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

#include "core/image_probe.h"
#include "ui/file_list_view.h"
#include "ui/native_path.h"
#include "ui/progress_box.h"
#include "ui/spin_edit.h"
#include "ui/wait_cursor.h"

namespace tessera {

namespace {

// Below this many files a batch is over before a cursor change could be seen.
constexpr qsizetype kBusyBatch = 16;

}  // namespace

void TfrmMain::addImageFiles(const QStringList& paths)
{
    std::optional<WaitCursor> waiting;
    if (paths.size() >= kBusyBatch)
        waiting.emplace();
    // A stop keeps the files added before it.
    ProgressBox progress(this, u"ファイル読込中"_s, progressDelay);
    const Busy busy(busy_);
    const auto total = static_cast<std::size_t>(paths.size());
    changeList([&](ImageList& list) {
        for (std::size_t i = 0; i < total && !progress.step(i, total); ++i)
            AddImageFile(list, toNativePath(paths[static_cast<qsizetype>(i)]));
    });
}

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
    // A cancelled dialog adds nothing and still refreshes.
    addImageFiles(dialogs.openFiles());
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
    addImageFiles(paths);
}

void TfrmMain::bbClearClick()
{
    changeList(&ImageList::ClearEntries);
}

void TfrmMain::bbDeleteClick()
{
    changeList(&ImageList::DeleteSelectedFiles);
}

void TfrmMain::bbUpClick()
{
    changeList(&ImageList::MoveEntryUp);
}

void TfrmMain::bbDownClick()
{
    changeList(&ImageList::MoveEntryDown);
}

void TfrmMain::lvFileSelectClick()
{
    changeList(&ImageList::ReselectFocused);
}

void TfrmMain::lvFileSelectKeyDown(int key, Qt::KeyboardModifiers /*shift*/)
{
    // Delete acts whatever modifiers are held.
    changeList([key](ImageList& list) {
        if (key == Qt::Key_Delete)
            list.DeleteSelectedFiles();
        list.ReselectFocused();
    });
}

void TfrmMain::lvFileSelectDblClick()
{
    lvFileSelect->change(&ImageList::ReselectFocused);
    // The focused row is shown, which need not be the first selected one. A file
    // the loader refuses ends the handler here, before the refresh: the preview
    // keeps its picture.
    const ImageList& list = lvFileSelect->entries();
    if (list.selectedCount() > 0 && list.focused())
        loadPreview(list.entry(*list.focused()).path);
    refreshState();
}

void TfrmMain::lvFileSelectColumnClick(int column)
{
    const std::string caption = lvFileSelect->headerItem()->text(column).toStdString();
    changeList([&caption](ImageList& list) { list.SortByColumn(caption); });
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
    if (seTurn->Value() > kMaxWrapCount)
        seTurn->setValue(kMaxWrapCount);
    refreshState();
}

}  // namespace tessera
