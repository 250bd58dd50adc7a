// The open and save dialogs: always Qt's own, every column wide enough to be
// read, every typed name delivered in the typed order, BMP files listed in any
// case, a title, and no completion list left over a folder typed and entered.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui/file_dialogs.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
namespace kit = tessera::testkit;

namespace {

void writeTile(const std::string& path)
{
    kit::BmpSpec recipe;
    recipe.width = 1;
    recipe.height = 1;
    recipe.pixels = kit::packRows({{0xFF0000}}, 24);
    kit::writeFile(path, kit::buildBmp(recipe));
}

// What the dialog's list offers in its folder: the names shown and not greyed out.
QStringList offeredNames(const QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(u"treeView"_s);
    QStringList names;
    const QModelIndex root = details->rootIndex();
    for (int row = 0; row < details->model()->rowCount(root); ++row) {
        const QModelIndex index = details->model()->index(row, 0, root);
        if (index.flags() & Qt::ItemIsEnabled)
            names << index.data().toString();
    }
    names.sort();
    return names;
}

// Shows `dialog` in `folder`, its list in detail, and makes it the active window,
// where the user's keys go.
bool showActive(QFileDialog& dialog, const QString& folder)
{
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(folder);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

}  // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void readableColumns_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::newRow("open dialog") << false << u"開く"_s;
        QTest::newRow("save dialog") << true << u"名前を付けて保存"_s;
    }

    // Qt's own dialog, with the title of its kind, and columns that show their texts whole.
    void readableColumns()
    {
        QFETCH(bool, save);
        QFETCH(QString, title);
        kit::TempDir folder;
        writeTile(folder.file("赤い一画素の見本画像.bmp"));

        std::unique_ptr<QFileDialog> dialog(save ? tessera::makeSaveDialog(nullptr) : tessera::makeOpenDialog(nullptr));
        QCOMPARE(dialog->windowTitle(), title);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(QString::fromStdString(folder.path()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QAbstractItemView* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        QVERIFY2(details, "not Qt's own dialog");
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 1);
        QHeaderView* header = static_cast<QTreeView*>(details)->header();
        for (int column = 0; column < header->count(); ++column)
            QVERIFY2(header->sectionSize(column) >= details->sizeHintForColumn(column),
                     qPrintable(details->model()->headerData(column, Qt::Horizontal).toString()));
    }

    // The BMP type lists BMP files whatever the case of their extension; every
    // file lists every file, with a dot in its name or not.
    void fileTypesMatchAnyCase_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("ＢＭＰ形式") << 0 << QStringList{u"Mixed.Bmp"_s, u"OUTPUT.BMP"_s, u"lower.bmp"_s};
        QTest::newRow("すべてのファイル")
            << 1 << QStringList{u"Mixed.Bmp"_s, u"OUTPUT.BMP"_s, u"README"_s, u"lower.bmp"_s, u"notes.txt"_s};
    }

    void fileTypesMatchAnyCase()
    {
        QFETCH(int, type);
        QFETCH(QStringList, offered);
        kit::TempDir folder;
        for (const char* name : {"Mixed.Bmp", "OUTPUT.BMP", "lower.bmp", "notes.txt", "README"})
            writeTile(folder.file(name));

        std::unique_ptr<tessera::FileDialog> dialog(tessera::makeOpenDialog(nullptr));
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(QString::fromStdString(folder.path()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Chosen as the user chooses it: from the list of types.
        auto* types = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s);
        QVERIFY(types);
        types->setCurrentIndex(type);
        emit types->activated(type);
        emit types->textActivated(types->currentText());
        QTRY_COMPARE(offeredNames(*dialog), offered);
    }

    // Several names typed in the name field, each in double quotes, reach the
    // caller all of them and in the order typed, full paths or names in the
    // dialog's folder. The files lie in a folder of the empty home folder, as a
    // new user's do: there Qt's dialog lost the first of three typed full paths.
    void typedNamesInTypedOrder_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("fullPaths");
        QTest::newRow("three full paths") << QStringList{u"a.bmp"_s, u"b.bmp"_s, u"c.bmp"_s} << true;
        QTest::newRow("full paths, not in the list's order")
            << QStringList{u"c.bmp"_s, u"a.bmp"_s, u"b.bmp"_s} << true;
        QTest::newRow("names in the folder") << QStringList{u"b.bmp"_s, u"a.bmp"_s} << false;
        QTest::newRow("one full path") << QStringList{u"a.bmp"_s} << true;
        QTest::newRow("one name") << QStringList{u"c.bmp"_s} << false;
    }

    void typedNamesInTypedOrder()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, fullPaths);
        QTemporaryDir outer(QDir::homePath() + u"/typed-XXXXXX"_s);
        const QString folder = outer.path() + u"/f"_s;
        QVERIFY(QDir().mkdir(folder));
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            writeTile((folder + u'/' + QString::fromLatin1(name)).toStdString());

        QStringList expected;
        QStringList spelled;
        for (const QString& name : typed) {
            expected << folder + u'/' + name;
            spelled << (fullPaths ? expected.last() : name);
        }
        const QString text = typed.size() == 1 ? spelled.first() : u"\""_s + spelled.join(u"\" \""_s) + u"\""_s;

        std::unique_ptr<tessera::FileDialog> dialog(tessera::makeOpenDialog(nullptr));
        dialog->setDirectory(folder);
        tessera::testing::answerNextModal([text](QWidget* modal) {
            QLineEdit* field = modal->findChild<QLineEdit*>(u"fileNameEdit"_s);
            if (!field)
                return;
            // Typed as a user types: into the field of the active dialog.
            modal->activateWindow();
            auto* details = modal->findChild<QTreeView*>(u"treeView"_s);
            const auto listed = [details] { return details->model()->rowCount(details->rootIndex()) == 3; };
            if (!QTest::qWaitForWindowActive(modal) || !QTest::qWaitFor(listed))
                return;
            field->setFocus();
            // A key at a time, with the pause of a typist, in which the dialog
            // looks up every folder on the typed path as a user's dialog does.
            QTest::keyClicks(field, text, Qt::NoModifier, 15);
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(tessera::runFileDialog(*dialog), expected);
        // The next opening starts with the first of them.
        QCOMPARE(dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text(), typed.first());
    }

    // Rows selected in the list reach the caller all of them, in the list's order,
    // whatever their number and names: the name field holds at most 32,767
    // characters, and a name may hold a double quote.
    void selectedRowsEveryOne_data()
    {
        QTest::addColumn<QStringList>("names");
        QStringList many;
        for (int i = 0; i < 25000; ++i)
            many << u"tile_%1.bmp"_s.arg(i, 5, 10, QChar(u'0'));
        QTest::newRow("25,000 files") << many;
        QTest::newRow("a quote and spaces")
            << QStringList{u"a.bmp"_s, u"quo\"te.bmp"_s, u"with two spaces.bmp"_s, u"z.bmp"_s};
    }

    void selectedRowsEveryOne()
    {
        QFETCH(QStringList, names);
        kit::TempDir folder;
        const QString path = QString::fromStdString(folder.path());
        for (const QString& name : names)
            QVERIFY(QFile(path + u'/' + name).open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkdir(path + u"/sub"_s));  // selected too, and left out

        std::unique_ptr<tessera::FileDialog> dialog(tessera::makeOpenDialog(nullptr));
        dialog->setDirectory(path);
        QStringList shown;
        tessera::testing::answerNextModal([&shown, count = names.size() + 1](QWidget* modal) {
            auto* list = modal->findChild<QListView*>(u"listView"_s);
            auto* buttons = modal->findChild<QDialogButtonBox*>(u"buttonBox"_s);
            modal->activateWindow();
            const auto listed = [list, count] { return list->model()->rowCount(list->rootIndex()) == count; };
            if (!list || !buttons || !QTest::qWaitForWindowActive(modal) || !QTest::qWaitFor(listed, 30000)) {
                modal->close();
                return;
            }
            for (int row = 0; row < count; ++row)
                shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
            list->setFocus();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            // The folder sorts first and is the current row, which Enter would open.
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        }, 40000);
        const QStringList chosen = tessera::runFileDialog(*dialog);

        QStringList expected;
        for (const QString& name : shown)
            if (name != u"sub"_s)
                expected << path + u'/' + name;
        QCOMPARE(expected.size(), names.size());
        QCOMPARE(chosen.size(), expected.size());
        QCOMPARE(chosen, expected);
    }

    // A pattern typed in the name field lists the files it matches, in any case, as
    // Qt's dialog does; the dialog stays open and nothing is chosen.
    void typedPatternFilters()
    {
        kit::TempDir folder;
        for (const char* name : {"UPPER.BMP", "lower.bmp", "notes.txt"})
            writeTile(folder.file(name));
        std::unique_ptr<tessera::FileDialog> dialog(tessera::makeOpenDialog(nullptr));
        QVERIFY(showActive(*dialog, QString::fromStdString(folder.path())));
        auto* types = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s);
        types->setCurrentIndex(1);
        emit types->activated(1);
        emit types->textActivated(types->currentText());
        QTRY_COMPARE(offeredNames(*dialog).size(), 3);

        QLineEdit* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        field->setFocus();
        QTest::keyClicks(field, u"*.BMP"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->chosenFiles().isEmpty());
        QTRY_COMPARE(offeredNames(*dialog), (QStringList{u"UPPER.BMP"_s, u"lower.bmp"_s}));
    }

    // A folder typed with Enter takes the dialog into it; the completion list of
    // what was typed is closed with it, so the next click reaches the file list,
    // also in a folder so large that Qt reads it after the Enter.
    void typedFolderLeavesNoCompletionList_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("end");
        QTest::newRow("one file, a slash after") << 1 << u"/"_s;
        QTest::newRow("one file") << 1 << QString();
        QTest::newRow("25,000 files, a slash after") << 25000 << u"/"_s;
        QTest::newRow("25,000 files") << 25000 << QString();
    }

    void typedFolderLeavesNoCompletionList()
    {
        QFETCH(int, files);
        QFETCH(QString, end);
        kit::TempDir outer;
        const QString folder = QString::fromStdString(outer.path()) + u"/pictures"_s;
        QVERIFY(QDir().mkdir(folder));
        writeTile((folder + u"/tile.bmp"_s).toStdString());
        for (int i = 1; i < files; ++i)
            QVERIFY(QFile(folder + u"/tile_%1.bmp"_s.arg(i)).open(QIODevice::WriteOnly));

        std::unique_ptr<tessera::FileDialog> dialog(tessera::makeOpenDialog(nullptr));
        QVERIFY(showActive(*dialog, QString::fromStdString(outer.path())));
        QLineEdit* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        field->setFocus();
        QTest::keyClicks(field, folder + end);
        QTRY_VERIFY(field->completer()->popup()->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(dialog->directory().absolutePath(), folder);
        auto* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        QTRY_COMPARE_WITH_TIMEOUT(details->model()->rowCount(details->rootIndex()), files, 30000);
        QTest::qWait(200);  // for a list that would come up once the folder has been read
        QVERIFY(dialog->isVisible());
        QVERIFY(!field->completer()->popup()->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        const QModelIndex tile = details->model()->index(0, 0, details->rootIndex());
        QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::NoModifier, details->visualRect(tile).center());
        QVERIFY(details->selectionModel()->isSelected(tile));
    }
};

TESSERA_UI_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
