#include "ui/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

#include "ui/reactivate_on_return.h"

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

const QStringList kFilters = {u"ＢＭＰ形式 (*.bmp)"_s, u"すべてのファイル (*.*)"_s};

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

QFileDialog* makeDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(mode);
    dialog->setNameFilters(kFilters);
    dialog->selectNameFilter(kFilters.first());
    makeReadable(*dialog);
    return dialog;
}

}  // namespace

QFileDialog* makeOpenDialog(QWidget* parent)
{
    QFileDialog* dialog = makeDialog(parent, "odFileSelect", QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return dialog;
}

QFileDialog* makeSaveDialog(QWidget* parent)
{
    QFileDialog* dialog = makeDialog(parent, "sdFileSave", QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The join asks before it replaces a file, and a typed name stays as typed.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(QString());
    return dialog;
}

QStringList runFileDialog(QFileDialog& dialog)
{
    ReactivateOnReturn reactivate;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // A name typed in full and confirmed with Enter while the completion list
    // shows closes the dialog but not the list, which would take the next click.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    const QStringList files = accepted ? dialog.selectedFiles() : QStringList();
    if (!files.isEmpty())
        dialog.selectFile(files.first());
    return files;
}

}  // namespace tessera
