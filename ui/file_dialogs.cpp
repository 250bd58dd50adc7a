#include "ui/file_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

#include "ui/dialog_window.h"
#include "ui/reactivate_on_return.h"

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

// Each file type as the dialog lists it, and the patterns its list really uses:
// "*.*" is every file, with a dot in its name or not. (Qt's list matches the
// patterns in any case, so "*.bmp" lists UPPER.BMP and Mixed.Bmp too.)
struct ListedType {
    QString label;
    QStringList patterns;
};

const QList<ListedType>& fileTypes()
{
    static const QList<ListedType> types = {
        {u"ＢＭＰ形式 (*.bmp)"_s, {u"*.bmp"_s}},
        {u"すべてのファイル (*.*)"_s, {u"*"_s}},
    };
    return types;
}

// Qt's own dialog sizes its columns for English texts, so Japanese file types
// and dates came out cut; the columns follow their contents and the name takes
// the rest. Its side bar starts wide enough for the places it lists.
void makeReadable(QFileDialog& dialog)
{
    if (auto* details = dialog.findChild<QTreeView*>(u"treeView"_s)) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (auto* splitter = dialog.findChild<QSplitter*>(u"splitter"_s))
        splitter->setSizes({160, 600});
    dialog.resize(760, 440);
}

QLineEdit* nameField(const QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
}

QString expandHome(const QString& name)
{
    if (name == u"~"_s || name.startsWith(u"~/"_s))
        return QDir::homePath() + name.mid(1);
    return name;
}

}  // namespace

FileDialog::FileDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent)
{
    // Set before anything else: the options decide which dialog the rest configures.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowFlags(dialogWindowFlags());
    setAcceptMode(mode);
    QStringList labels;
    for (const ListedType& type : fileTypes())
        labels << type.label;
    setNameFilters(labels);
    selectNameFilter(labels.first());
    applyListedPatterns();
    connect(this, &QFileDialog::filterSelected, this, &FileDialog::applyListedPatterns);
    if (QLineEdit* field = nameField(*this))
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { typed_ = text; });
    // After the completer's own handler, which may have opened its list.
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, &FileDialog::keepCompletionClosedWhenEmpty);
    makeReadable(*this);
}

// Qt's dialog reads its patterns from the labels; this puts the list's own
// patterns under the label chosen.
void FileDialog::applyListedPatterns()
{
    auto* model = findChild<QFileSystemModel*>();
    if (!model)
        return;
    const QString chosen = selectedNameFilter();
    for (const ListedType& type : fileTypes())
        if (type.label == chosen)
            model->setNameFilters(type.patterns);
}

// Qt's dialog reports the rows selected in its list, which it keeps in step with
// the name field as the user types: every folder on a typed path is selected and
// unselected again on the way. While the last change to the selection unselects a
// row, Qt's selection model leaves out of the selected rows every row of the same
// number in any other folder, so a typed file whose row number matched that of a
// folder on its path was dropped without a word. The row numbers depend on what
// the dialog's model has met before (the home folder in its side bar among them),
// which is why one user lost a name where another did not. The field itself is
// what the user confirmed: several names are each in double quotes, one name is
// the field's whole text.
QStringList FileDialog::namesInField() const
{
    QLineEdit* field = nameField(*this);
    if (!field || field->text().isEmpty())
        return {};
    const QString text = field->text();
    const QDir folder = directory();
    const auto fullPath = [&folder](const QString& name) { return folder.absoluteFilePath(expandHome(name)); };
    if (fileMode() != ExistingFiles || !text.contains(u'"') || QFileInfo::exists(fullPath(text)))
        return {fullPath(text)};
    QStringList names;
    const QStringList parts = text.split(u'"');
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            names << fullPath(parts[i]);
    return names;
}

// The name field holds what the user typed only while the user is in it, or when
// its text is still the one last typed: Qt writes the names of the rows selected
// in the list into it (as much of them as it holds, 32,767 characters) whenever
// the list's selection changes without the field having the focus.
bool FileDialog::namesTyped() const
{
    QLineEdit* field = nameField(*this);
    return field && (field->hasFocus() || (!typed_.isEmpty() && field->text() == typed_));
}

// The files selected in the folder's list, in the list's order; folders left
// out, as Qt leaves them out of the name field.
QStringList FileDialog::selectedRows() const
{
    auto* list = findChild<QListView*>(u"listView"_s);
    auto* model = findChild<QFileSystemModel*>();
    if (!list || !model || list->model() != model)
        return {};
    QModelIndexList rows;
    for (const QModelIndex& row : list->selectionModel()->selectedRows())
        if (row.parent() == list->rootIndex() && !model->isDir(row))
            rows << row;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList files;
    files.reserve(rows.size());
    for (const QModelIndex& row : rows)
        files << model->filePath(row);
    return files;
}

bool FileDialog::isPattern(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?');
}

void FileDialog::accept()
{
    if (fileMode() == ExistingFiles && !namesTyped()) {
        // Rows chosen in the list, any number of them and any names: taken from the
        // list itself, never read back from the field.
        if (const QStringList rows = selectedRows(); !rows.isEmpty()) {
            chosen_ = rows;
            QDialog::accept();
            return;
        }
    }
    const QStringList names = namesInField();
    if (names.size() == 1 && isPattern(QFileInfo(names.first()).fileName()) && !QFileInfo::exists(names.first())) {
        listMatching(names.first());
        return;
    }
    const auto isFolder = [](const QString& name) { return QFileInfo(name).isDir(); };
    if (names.size() == 1 && isFolder(names.first())) {
        // A folder typed and entered: the dialog goes into it and stays open. The
        // completion list of what was typed must not stay up over the folder's
        // files and take the next click.
        setDirectory(QDir::cleanPath(names.first()));
        nameField(*this)->clear();
        typed_.clear();
        closeCompletion();
        return;
    }
    if (names.isEmpty() || std::any_of(names.begin(), names.end(), isFolder)) {
        // Nothing typed, or a folder among several names: Qt's own handling.
        QFileDialog::accept();
        if (isVisible())
            closeCompletion();
        else
            chosen_ = selectedFiles();
        return;
    }
    // Qt's dialog would check, and return, the rows selected in its list instead
    // of the names. A name that does not exist is reported where the file is read.
    chosen_ = names;
    QDialog::accept();
}

// A pattern typed and entered, such as *.BMP or pictures/*.bmp;*.dib: the list
// shows the files it matches (in any case, as it matches its own), in the folder
// named before it; the pattern stays in the field, and the dialog open.
void FileDialog::listMatching(const QString& pattern)
{
    const QFileInfo typed(pattern);
    if (QDir(typed.path()) != directory())
        setDirectory(QDir::cleanPath(typed.path()));
    if (auto* model = findChild<QFileSystemModel*>())
        model->setNameFilters(typed.fileName().split(u';', Qt::SkipEmptyParts));
    closeCompletion();
}

void FileDialog::closeCompletion()
{
    QLineEdit* field = nameField(*this);
    QCompleter* completer = field ? field->completer() : nullptr;
    if (!completer)
        return;
    // The completer opens its list again when the folder of what it last completed
    // has been read, which in a folder of a few thousand files is after the Enter
    // that entered it: it forgets what was typed, and keeps its list closed until
    // the user types again.
    completer->setCompletionPrefix(QString());
    completer->popup()->hide();
}

// Belt and braces for the above: with nothing in the field there is nothing to
// complete, whatever the completer was told before.
void FileDialog::keepCompletionClosedWhenEmpty()
{
    QLineEdit* field = nameField(*this);
    if (!field || !field->text().isEmpty())
        return;
    if (QCompleter* completer = field->completer())
        completer->popup()->hide();
}

void FileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    if (event->spontaneous())
        return;
    chosen_.clear();
    typed_.clear();
    keepFromMinimizing(*this);
    placeOnScreen(*this, parentWidget());
}

FileDialog* makeOpenDialog(QWidget* parent)
{
    auto* dialog = new FileDialog(parent, QFileDialog::AcceptOpen);
    dialog->setObjectName(u"odFileSelect"_s);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return dialog;
}

FileDialog* makeSaveDialog(QWidget* parent)
{
    auto* dialog = new FileDialog(parent, QFileDialog::AcceptSave);
    dialog->setObjectName(u"sdFileSave"_s);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The join asks before it replaces a file, and a typed name stays as typed.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(QString());
    return dialog;
}

#ifdef Q_OS_WIN
// On Windows the system's own dialog, the one the window's rules were written for:
// it keeps no list of recent files of its own here and matches names in any case. Only
// a plain QFileDialog shows it (a subclass gets Qt's), so one is made for each run
// from the kept dialog's folder, filter and name, which it hands back.
QStringList runNativeFileDialog(FileDialog& kept)
{
    QFileDialog native(kept.parentWidget(), kept.windowTitle(), kept.directory().absolutePath());
    native.setAcceptMode(kept.acceptMode());
    native.setFileMode(kept.fileMode());
    // The kept dialog's options but Qt's own dialog (the join asks about replacing).
    native.setOptions(kept.options() & ~QFileDialog::DontUseNativeDialog);
    native.setNameFilters(kept.nameFilters());
    native.selectNameFilter(kept.selectedNameFilter());
    if (const QStringList last = kept.selectedFiles(); !last.isEmpty())
        native.selectFile(QFileInfo(last.first()).fileName());
    if (native.exec() != QDialog::Accepted)
        return {};
    const QStringList files = native.selectedFiles();
    kept.setDirectory(native.directory());
    kept.selectNameFilter(native.selectedNameFilter());
    if (!files.isEmpty())
        kept.selectFile(files.first());
    return files;
}
#endif

QStringList runFileDialog(FileDialog& dialog)
{
#ifdef Q_OS_WIN
    return runNativeFileDialog(dialog);
#endif
    ReactivateOnReturn reactivate;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // A name typed in full and confirmed with Enter while the completion list
    // shows closes the dialog but not the list, which would take the next click.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    const QStringList files = accepted ? dialog.chosenFiles() : QStringList();
    if (!files.isEmpty())
        dialog.selectFile(files.first());
    return files;
}

}  // namespace tessera
