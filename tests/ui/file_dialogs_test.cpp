// The open and save dialogs: the desktop's own where it offers one, and where it
// does not (as here, headless), Qt's with every column wide enough to be read.
#include <QFileDialog>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui/file_dialogs.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
namespace kit = tessera::testkit;

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void readableColumns_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open dialog") << false;
        QTest::newRow("save dialog") << true;
    }

    void readableColumns()
    {
        QFETCH(bool, save);
        kit::TempDir folder;
        kit::BmpSpec recipe;
        recipe.width = 1;
        recipe.height = 1;
        recipe.pixels = kit::packRows({{0xFF0000}}, 24);
        kit::writeFile(folder.file("赤い一画素の見本画像.bmp"), kit::buildBmp(recipe));

        std::unique_ptr<QFileDialog> dialog(save ? tessera::makeSaveDialog(nullptr) : tessera::makeOpenDialog(nullptr));
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(QString::fromStdString(folder.path()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QAbstractItemView* details = dialog->findChild<QTreeView*>(u"treeView"_s);
        QVERIFY(details);
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 1);
        QHeaderView* header = static_cast<QTreeView*>(details)->header();
        for (int column = 0; column < header->count(); ++column)
            QVERIFY2(header->sectionSize(column) >= details->sizeHintForColumn(column),
                     qPrintable(details->model()->headerData(column, Qt::Horizontal).toString()));
    }
};

TESSERA_UI_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
