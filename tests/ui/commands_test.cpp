// The window's commands driven as a user drives them: real clicks, keys and drops
// on the shown window, real BMP files on disk, dialogs answered through the
// window's seam, and a join read back by an independent reader.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <string>
#include <vector>

#include "app/shell.h"
#include "core/message_box.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/spin_edit.h"
#include "ui/status_panels.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using tessera::testing::app;
namespace kit = tessera::testkit;

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080;

// A 24-bit bitmap of one colour.
QString writeBmp(const std::string& path, int width, int height, std::uint32_t colour)
{
    kit::BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = kit::packRows(std::vector(static_cast<std::size_t>(height),
                                            std::vector<std::uint32_t>(static_cast<std::size_t>(width), colour)),
                                24);
    kit::writeFile(path, kit::buildBmp(recipe));
    return QString::fromStdString(path);
}

// A text file long enough to hold a bitmap's headers, so that it is refused as
// no bitmap rather than as a short read.
void writeText(const QString& path)
{
    const std::string text(200, 'x');
    kit::writeFile(path.toStdString(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

using Rows = QList<int>;

}  // namespace

// Presses キャンセル on the progress box as soon as it is up, in the first round of
// events the work lets through, after running `meanwhile`; records its caption.
class CancelProgressWhenShown : public QObject {
public:
    explicit CancelProgressWhenShown(std::function<void()> meanwhile = {}) : meanwhile_(std::move(meanwhile))
    {
        qApp->installEventFilter(this);
    }
    QString caption;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !box || box->objectName() != u"progressBox"_s || !caption.isEmpty())
            return false;
        caption = box->windowTitle();
        auto* cancel = box->findChild<QPushButton*>(u"cancelButton"_s);
        QTimer::singleShot(0, this, [this, cancel = QPointer<QPushButton>(cancel)] {
            if (meanwhile_)
                meanwhile_();
            if (cancel)
                cancel->click();
        });
        return false;
    }

private:
    std::function<void()> meanwhile_;
};

class CommandsTest : public QObject {
    Q_OBJECT

    tessera::testing::OpenWindows open_;
    tessera::TfrmMain* w = nullptr;
    tessera::FileListView* view = nullptr;
    std::unique_ptr<kit::TempDir> dir_;

    QString file(const QString& name) const { return QString::fromStdString(dir_->file(name.toStdString())); }

    // Files named a.bmp, b.bmp … of the given widths (height 1), each of its own colour.
    QStringList makeFiles(const QList<int>& widths)
    {
        static const std::uint32_t colours[] = {kRed, kGreen, kBlue, kGrey, 0x123456};
        QStringList paths;
        for (int i = 0; i < widths.size(); ++i)
            paths << writeBmp(file(QString(QChar(u'a' + i)) + u".bmp"_s).toStdString(), widths[i], 1, colours[i % 5]);
        return paths;
    }

    void addByDialog(const QStringList& paths)
    {
        w->dialogs.openFiles = [paths] { return paths; };
        QTest::mouseClick(w->bbFileSelect, Qt::LeftButton);
    }

    QStringList shownPaths() const
    {
        QStringList paths;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            paths << view->topLevelItem(i)->text(0);
        return paths;
    }
    Rows selectedRows() const
    {
        Rows rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->isSelected())
                rows << i;
        return rows;
    }
    int focusedRow() const { return view->indexOfTopLevelItem(view->currentItem()); }

    // Changes the view's selection the way keys do it, with no refreshing event.
    void selectQuietly(const Rows& rows, int focused)
    {
        auto* model = view->model();
        view->selectionModel()->setCurrentIndex(focused < 0 ? QModelIndex() : model->index(focused, 0),
                                                QItemSelectionModel::NoUpdate);
        QItemSelection selection;
        for (int r : rows)
            selection.select(model->index(r, 0), model->index(r, 3));
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // An error text naming the file `name` of the test's folder where it holds %1.
    QString withPath(const QString& error, const QString& name) const
    {
        return error.contains(u"%1"_s) ? error.arg(file(name)) : error;
    }

    // Selects `rows` by clicks, the focused row clicked last; with no row, the
    // focused row is clicked and then unselected by Ctrl+Space, which the list
    // applies after its key event, so the enabling still shows the click's state.
    void selectByUser(const Rows& rows, int focused)
    {
        Rows order;
        for (int r : rows)
            if (r != focused)
                order << r;
        order << focused;
        for (int i = 0; i < order.size(); ++i)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                              rowCentre(order[i]));
        if (rows.isEmpty())
            QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(selectedRows(), rows);
        QCOMPARE(focusedRow(), focused);
    }

    QPoint rowCentre(int row) const { return view->visualItemRect(view->topLevelItem(row)).center(); }
    QPoint emptyPart() const { return QPoint(20, view->viewport()->height() - 5); }

    QString panel(int i) const { return w->StatusBar1->text(i); }

    // Answers the next real file dialog: the test folder, `typed` in its name field, accepted.
    void answerFileDialog(const QString& typed)
    {
        const QString folder = QString::fromStdString(dir_->path());
        tessera::testing::answerNextModal([folder, typed](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return;
            dialog->setDirectory(folder);
            if (auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
                edit->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    // A drop from the file manager, delivered to the window as the platform does;
    // then, unless told otherwise, the files it names are taken in.
    enum class After { TakeIn, Return };
    bool drop(const QList<QUrl>& urls, After after = After::TakeIn)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = view->viewport()->mapTo(w, QPoint(20, 20));
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->windowHandle(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->windowHandle(), &dropped);
        if (!dropped.isAccepted())
            return false;
        // The window takes the files in after the drop event has returned.
        if (after == After::TakeIn)
            QCoreApplication::processEvents();
        return true;
    }

    // Typing into seTurn: "*" selects all, "<" Home, ">" End, "\b" Backspace, other characters as typed.
    void typeIntoTurn(const QString& keys)
    {
        for (QChar c : keys) {
            if (c == u'*')
                QTest::keyClick(w->seTurn, Qt::Key_A, Qt::ControlModifier);
            else if (c == u'<')
                QTest::keyClick(w->seTurn, Qt::Key_Home);
            else if (c == u'>')
                QTest::keyClick(w->seTurn, Qt::Key_End);
            else if (c == u'\b')
                QTest::keyClick(w->seTurn, Qt::Key_Backspace);
            else
                QTest::keyClicks(w->seTurn, QString(c));
        }
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<kit::TempDir>();
        QVERIFY(open_.open(tessera::IDOK));
        w = open_.w;
        view = w->lvFileSelect;
    }

    void cleanup()
    {
        open_.close();
        w = nullptr;
        dir_.reset();
    }

    // The open dialog's files in the order delivered; a refused file ends the
    // batch, and the state is refreshed on every way out, a cancel included.
    void openDialog_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << false << QStringList{} << QStringList{} << QString();
        const QStringList cab{u"c.bmp"_s, u"a.bmp"_s, u"b.bmp"_s};
        QTest::newRow("three in the delivered order") << false << cab << cab << QString();
        QTest::newRow("from the menu") << true << QStringList{u"b.bmp"_s} << QStringList{u"b.bmp"_s} << QString();
        QTest::newRow("bad second of three") << false << QStringList{u"a.bmp"_s, u"note.txt"_s, u"b.bmp"_s}
                                             << QStringList{u"a.bmp"_s} << u"ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です."_s;
        QTest::newRow("typed name of no file") << false << QStringList{u"a.bmp"_s, u"gone"_s, u"b.bmp"_s}
                                               << QStringList{u"a.bmp"_s} << u"ﾌｧｲﾙ %1 は開けません."_s;
    }

    void openDialog()
    {
        QFETCH(bool, byMenu);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, added);
        QFETCH(QString, error);
        // Two rows already there, the second selected by keys: the enabling is stale.
        const QStringList before = makeFiles({2, 2});
        addByDialog(before);
        selectQuietly({1}, 1);
        QVERIFY(!w->bbUp->isEnabled());
        writeBmp(file(u"c.bmp"_s).toStdString(), 2, 1, kBlue);
        writeText(file(u"note.txt"_s));

        QStringList paths, expected = before;
        for (const QString& name : chosen)
            paths << file(name);
        for (const QString& name : added)
            expected << file(name);
        w->dialogs.openFiles = [paths] { return paths; };
        if (byMenu)
            w->N1->trigger();
        else
            QTest::mouseClick(w->bbFileSelect, Qt::LeftButton);

        QCOMPARE(shownPaths(), expected);
        QCOMPARE(panel(2), QString::number(expected.size()));
        QVERIFY(w->bbUp->isEnabled());  // refreshed for the row selected before
        QCOMPARE(selectedRows(), Rows{1});
        if (error.isEmpty()) {
            QCOMPARE(open_.boxes.size(), std::size_t{0});
        } else {
            QCOMPARE(open_.boxes.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(open_.boxes[0].text), withPath(error, u"gone"_s));
            QCOMPARE(open_.boxes[0].flags, tessera::mb::ICONERROR);
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // The real open dialog: several names typed at once come back as full paths in the typed order.
    void realOpenDialog()
    {
        const QStringList paths = makeFiles({2, 2, 2});
        answerFileDialog(u"\"c.bmp\" \"a.bmp\""_s);
        QTest::mouseClick(w->bbFileSelect, Qt::LeftButton);
        QCOMPARE(shownPaths(), (QStringList{paths[2], paths[0]}));
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("error");
        QTest::newRow("two bitmaps") << QStringList{u"b.bmp"_s, u"a.bmp"_s} << QStringList{u"b.bmp"_s, u"a.bmp"_s}
                                     << QString();
        QTest::newRow("folder among bitmaps") << QStringList{u"a.bmp"_s, u"sub"_s, u"b.bmp"_s}
                                              << QStringList{u"a.bmp"_s} << u"ﾌｧｲﾙ %1 は開けません."_s;
        QTest::newRow("only another kind") << QStringList{u"note.txt"_s} << QStringList{}
                                           << u"ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です."_s;
        QTest::newRow("japanese name") << QStringList{u"画像１.bmp"_s} << QStringList{u"画像１.bmp"_s} << QString();
        // Past 254 bytes the name still arrives whole.
        const QString deep = QString(120, u'd') + u"/"_s + QString(120, u'e') + u"/"_s + QString(40, u'f') + u".bmp"_s;
        QTest::newRow("long path") << QStringList{deep, u"a.bmp"_s} << QStringList{deep, u"a.bmp"_s} << QString();
    }

    void drops()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, added);
        QFETCH(QString, error);
        makeFiles({2, 2});
        QVERIFY(QDir().mkpath(file(u"sub"_s)));
        writeText(file(u"note.txt"_s));
        QList<QUrl> urls;
        for (const QString& name : dropped) {
            if (name.count(u'/') && !QFileInfo::exists(file(name))) {
                QVERIFY(QDir().mkpath(QFileInfo(file(name)).path()));
                writeBmp(file(name).toStdString(), 2, 1, kGrey);
            }
            if (name.startsWith(u"画像"_s))
                writeBmp(file(name).toStdString(), 2, 1, kGrey);
            urls << QUrl::fromLocalFile(file(name));
        }
        QVERIFY(drop(urls));

        QStringList expected;
        for (const QString& name : added)
            expected << file(name);
        QCOMPARE(shownPaths(), expected);
        QCOMPARE(panel(2), QString::number(expected.size()));
        QCOMPARE(w->bbClear->isEnabled(), !expected.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(open_.boxes.size(), std::size_t{0});
        } else {
            QCOMPARE(open_.boxes.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(open_.boxes[0].text), withPath(error, u"sub"_s));
        }
    }

    // The drop itself returns at once, so that the file manager's drag is over
    // before any error box opens; the files are taken in right after.
    void dropReturnsBeforeTheFilesAreTakenIn()
    {
        QVERIFY(drop({QUrl::fromLocalFile(file(u"missing.bmp"_s))}, After::Return));
        QCOMPARE(open_.boxes.size(), std::size_t{0});
        QCoreApplication::processEvents();
        QCOMPARE(open_.boxes.size(), std::size_t{1});
    }

    // Ten thousand files: the count shows whole, and every row is there.
    void tenThousandFiles()
    {
        const QString one = writeBmp(file(u"one.bmp"_s).toStdString(), 1, 1, kGreen);
        QVERIFY(drop(QList<QUrl>(10000, QUrl::fromLocalFile(one))));
        QCOMPARE(view->topLevelItemCount(), 10000);
        QCOMPARE(panel(2), u"10000"_s);
        QLabel* count = w->StatusBar1->panel(2);
        QVERIFY(count->sizeHint().width() <= count->width());
        QCOMPARE(open_.boxes.size(), std::size_t{0});
    }

    // A batch large enough for the wait cursor, failing near its end, leaves
    // the cursor as it was, keeps every row before the failure and refreshes.
    void largeBatchFailing()
    {
        const QString one = writeBmp(file(u"one.bmp"_s).toStdString(), 3, 2, kGreen);
        QList<QUrl> urls(40, QUrl::fromLocalFile(one));
        urls[37] = QUrl::fromLocalFile(file(u"missing.bmp"_s));
        QVERIFY(drop(urls));
        QCOMPARE(view->topLevelItemCount(), 37);
        QCOMPARE(panel(2), u"37"_s);
        QCOMPARE(panel(4), u"w=  111, h=    2"_s);
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QVERIFY(!QApplication::overrideCursor());
    }

    // Long work shows its progress box once its delay has passed; キャンセル there
    // stops a join at the next strip, with nothing written and an existing output
    // as it was, and no success told; the window's other commands do not run
    // meanwhile. A stopped addition keeps the files added before the stop.
    void cancelledJoin_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new output") << false;
        QTest::newRow("over an existing output") << true;
    }

    void cancelledJoin()
    {
        QFETCH(bool, existed);
        QStringList paths;
        for (int i = 0; i < 60; ++i)
            paths << writeBmp(dir_->file("t" + std::to_string(i) + ".bmp"), 1024, 256, kBlue);
        addByDialog(paths);
        w->cbTurn->setChecked(true);  // one tile a row: a strip for every few tiles
        const QString out = file(u"out.bmp"_s);
        const std::vector<std::uint8_t> old{'o', 'l', 'd'};
        if (existed)
            kit::writeFile(out.toStdString(), old);
        w->edFileSave->setText(out);
        const std::vector<std::string> before = kit::namesIn(dir_->path());

        open_.answer = tessera::IDYES;
        w->progressDelay = std::chrono::milliseconds(0);
        CancelProgressWhenShown cancel([this] { w->bbClear->click(); });  // not while the join runs
        QTest::mouseClick(w->bbRun, Qt::LeftButton);

        QCOMPARE(cancel.caption, u"結合処理中"_s);
        QCOMPARE(kit::namesIn(dir_->path()), before);
        if (existed)
            QCOMPARE(kit::readFile(out.toStdString()), old);
        // Only the question about the existing output was asked; nothing told after.
        QCOMPARE(open_.boxes.size(), std::size_t{existed ? 1u : 0u});
        QCOMPARE(view->topLevelItemCount(), 60);
        QVERIFY(!QApplication::overrideCursor());
        QTRY_VERIFY(!w->findChild<QDialog*>(u"progressBox"_s));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void stoppedAddition()
    {
        QList<QUrl> urls;
        QStringList paths;
        for (int i = 0; i < 3000; ++i) {
            paths << writeBmp(dir_->file("s" + std::to_string(i) + ".bmp"), 2, 1, kGreen);
            urls << QUrl::fromLocalFile(paths.last());
        }
        // Shorter than adding 3,000 files, longer than adding the first.
        w->progressDelay = std::chrono::milliseconds(5);
        CancelProgressWhenShown cancel;
        QVERIFY(drop(urls));
        QCOMPARE(cancel.caption, u"ファイル読込中"_s);
        const int kept = view->topLevelItemCount();
        QVERIFY2(kept > 0 && kept < 3000, qPrintable(u"%1 files kept"_s.arg(kept)));
        QCOMPARE(shownPaths(), paths.mid(0, kept));
        QCOMPARE(panel(2), QString::number(kept));
        QCOMPARE(open_.boxes.size(), std::size_t{0});
        QVERIFY(!QApplication::overrideCursor());
    }

    // Work of less than the delay shows nothing new, a join of a few tiles among it.
    void shortWorkShowsNoBox()
    {
        addByDialog(makeFiles({2, 2, 2}));
        w->edFileSave->setText(file(u"short.bmp"_s));
        QTest::mouseClick(w->bbRun, Qt::LeftButton);
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("結合処理が正常に終了しました"));
        QVERIFY(!w->findChild<QDialog*>(u"progressBox"_s));
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QString>("left");  // the letters of the files left
        QTest::addColumn<Rows>("selectedAfter");
        const int none = Qt::NoModifier;
        QTest::newRow("button, two of five") << false << none << Rows{1, 3} << 3 << u"ace"_s << Rows{2};
        QTest::newRow("key, two of five") << true << none << Rows{1, 3} << 1 << u"ace"_s << Rows{1};
        QTest::newRow("Shift+Delete") << true << int(Qt::ShiftModifier) << Rows{0} << 0 << u"bcde"_s << Rows{0};
        QTest::newRow("Ctrl+Delete") << true << int(Qt::ControlModifier) << Rows{4} << 4 << u"abcd"_s << Rows{3};
        QTest::newRow("Alt+Delete") << true << int(Qt::AltModifier) << Rows{2} << 2 << u"abde"_s << Rows{2};
        QTest::newRow("key, none selected but a focused row") << true << none << Rows{} << 2 << u"abcde"_s << Rows{2};
        QTest::newRow("button, none selected") << false << none << Rows{} << 2 << u"abcde"_s << Rows{2};
    }

    void deleting()
    {
        QFETCH(bool, byKey);
        QFETCH(int, modifiers);
        QFETCH(Rows, selected);
        QFETCH(int, focused);
        QFETCH(QString, left);
        QFETCH(Rows, selectedAfter);
        const QStringList paths = makeFiles({1, 2, 3, 4, 5});
        addByDialog(paths);
        selectByUser(selected, focused);
        if (byKey)
            QTest::keyClick(view, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        else
            w->bbDelete->click();

        QStringList expected;
        for (QChar c : left)
            expected << paths[c.unicode() - u'a'];
        QCOMPARE(shownPaths(), expected);
        QCOMPARE(selectedRows(), selectedAfter);
        QCOMPARE(panel(2), QString::number(expected.size()));
        QCOMPARE(w->bbDelete->isEnabled(), !selectedAfter.isEmpty());
        if (selected.isEmpty() && byKey) {
            // The focused row was only selected; a second Delete removes it.
            QTest::keyClick(view, Qt::Key_Delete);
            expected.removeAt(focused);
            QCOMPARE(shownPaths(), expected);
        }
    }

    // Clicks leave at least the focused row selected, and the enabling follows.
    void clicks_data()
    {
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<bool>("onEmptyPart");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Rows>("selectedAfter");
        QTest::addColumn<int>("focusedAfter");
        QTest::newRow("Ctrl+click on the only selected row")
            << Rows{1} << 1 << false << 1 << int(Qt::ControlModifier) << Rows{1} << 1;
        QTest::newRow("click on the empty part, three selected")
            << Rows{0, 1, 2} << 2 << true << -1 << int(Qt::NoModifier) << Rows{2} << 2;
        QTest::newRow("click on a row") << Rows{0} << 0 << false << 2 << int(Qt::NoModifier) << Rows{2} << 2;
        QTest::newRow("Ctrl+click adds a row") << Rows{0} << 0 << false << 2 << int(Qt::ControlModifier) << Rows{0, 2} << 2;
    }

    void clicks()
    {
        QFETCH(Rows, selected);
        QFETCH(int, focused);
        QFETCH(bool, onEmptyPart);
        QFETCH(int, row);
        QFETCH(int, modifiers);
        QFETCH(Rows, selectedAfter);
        QFETCH(int, focusedAfter);
        addByDialog(makeFiles({1, 2, 3}));
        selectQuietly(selected, focused);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          onEmptyPart ? emptyPart() : rowCentre(row));
        QCOMPARE(selectedRows(), selectedAfter);
        QCOMPARE(focusedRow(), focusedAfter);
        // Up and down act on the first selected row.
        QCOMPARE(w->bbUp->isEnabled(), selectedAfter.size() == 1 && selectedAfter[0] > 0);
        QCOMPARE(w->bbDown->isEnabled(), selectedAfter.size() == 1 && selectedAfter[0] < 2);
        QVERIFY(w->bbDelete->isEnabled());
    }

    // Up and down move the selected row one place; it stays selected and focused,
    // and the enabling follows it to its new place.
    void moves_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("buttons");  // u up, d down
        QTest::addColumn<QString>("order");    // the letters of the files as shown
        QTest::addColumn<int>("rowAfter");
        QTest::newRow("down from the top") << 0 << u"d"_s << u"bac"_s << 1;
        QTest::newRow("down twice to the bottom") << 0 << u"dd"_s << u"bca"_s << 2;
        QTest::newRow("up from the bottom") << 2 << u"u"_s << u"acb"_s << 1;
        QTest::newRow("up twice to the top") << 2 << u"uu"_s << u"cab"_s << 0;
        QTest::newRow("up and back down") << 1 << u"ud"_s << u"abc"_s << 1;
    }

    void moves()
    {
        QFETCH(int, row);
        QFETCH(QString, buttons);
        QFETCH(QString, order);
        QFETCH(int, rowAfter);
        const QStringList paths = makeFiles({1, 2, 3});
        addByDialog(paths);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(row));
        for (QChar button : buttons)
            (button == u'u' ? w->bbUp : w->bbDown)->click();

        QStringList expected;
        for (QChar c : order)
            expected << paths[c.unicode() - u'a'];
        QCOMPARE(shownPaths(), expected);
        QCOMPARE(selectedRows(), Rows{rowAfter});
        QCOMPARE(focusedRow(), rowAfter);
        QCOMPARE(w->bbUp->isEnabled(), rowAfter > 0);
        QCOMPARE(w->bbDown->isEnabled(), rowAfter < 2);
    }

    void clearing()
    {
        addByDialog(makeFiles({1, 2, 3}));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
        w->bbClear->click();
        QCOMPARE(view->topLevelItemCount(), 0);
        QCOMPARE(panel(0), u"画像ファイルを読み込んでください"_s);
        QCOMPARE(panel(2), u"0"_s);
        for (QWidget* off : std::initializer_list<QWidget*>{w->bbRun, w->bbClear, w->bbDelete, w->bbUp, w->bbDown})
            QVERIFY(!off->isEnabled());
        QVERIFY(!w->R1->isEnabled());
    }

    // A header click sorts by that column; each row keeps its selection and the focus.
    void headerClick()
    {
        const QStringList paths = makeFiles({30, 10, 20, 5});
        addByDialog(paths);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
        QHeaderView* header = view->header();
        const QPoint widthHeader(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, widthHeader);

        QCOMPARE(shownPaths(), (QStringList{paths[3], paths[1], paths[2], paths[0]}));
        QCOMPARE(selectedRows(), (Rows{2, 3}));
        QCOMPARE(focusedRow(), 2);
        QCOMPARE(panel(0), u"画像サイズの異なるファイルが存在します"_s);
    }

    // A double click previews the focused row, which need not be the first
    // selected one; a file the loader refuses shows the error box and leaves the
    // preview and the reselection as they were.
    void preview_data()
    {
        QTest::addColumn<bool>("onEmptyPart");
        QTest::addColumn<int>("row");
        QTest::addColumn<std::uint32_t>("colour");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Rows>("selectedAfter");
        QTest::newRow("double click on a row") << false << 1 << kGreen << QString() << Rows{1};
        QTest::newRow("on the empty part: the focused row") << true << -1 << kBlue << QString() << Rows{0, 2};
        QTest::newRow("extension the loader does not know") << false << 3 << kRed
                                                               << u"拡張子 .pic の画像形式は処理できません."_s << Rows{3};
    }

    void preview()
    {
        QFETCH(bool, onEmptyPart);
        QFETCH(int, row);
        QFETCH(std::uint32_t, colour);
        QFETCH(QString, error);
        QFETCH(Rows, selectedAfter);
        QStringList paths = makeFiles({2, 2, 2});
        paths << writeBmp(file(u"d.pic"_s).toStdString(), 2, 2, kGrey);
        addByDialog(paths);
        // What the preview shows before: the first file, red.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
        // Two rows selected, the focus on the last one clicked, not the first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));

        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onEmptyPart ? emptyPart() : rowCentre(row));
        QCOMPARE(w->imView->pixmap().toImage().pixel(0, 0) & 0xFFFFFF, colour);
        QCOMPARE(selectedRows(), selectedAfter);
        if (error.isEmpty()) {
            QCOMPARE(open_.boxes.size(), std::size_t{0});
        } else {
            QCOMPARE(open_.boxes.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(open_.boxes[0].text), error);
        }
    }

    void wrapBox()
    {
        addByDialog(makeFiles({2, 2, 2}));
        QCOMPARE(panel(4), u"w=    6, h=    1"_s);
        w->seTurn->setText(u"2"_s);
        QTest::mouseClick(w->cbTurn, Qt::LeftButton);
        QVERIFY(w->seTurn->isEnabled());
        QCOMPARE(panel(4), u"w=    4, h=    2"_s);
        QTest::mouseClick(w->cbTurn, Qt::LeftButton);
        QVERIFY(!w->seTurn->isEnabled());
        QCOMPARE(w->seTurn->text(), u"2"_s);
        QCOMPARE(panel(4), u"w=    6, h=    1"_s);
    }

    // What the field shows while typed into, and the output size that follows.
    void wrapCount_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("size");
        const QString oneRow = u"w=    6, h=    1"_s, onePerRow = u"w=    2, h=    3"_s;
        QTest::newRow("negative becomes 1") << u"5"_s << u"<-"_s << u"1"_s << onePerRow;
        QTest::newRow("1000 becomes 999") << u"100"_s << u">0"_s << u"999"_s << oneRow;
        QTest::newRow("emptied shows 1 at once") << u"7"_s << u">\b"_s << u"1"_s << onePerRow;
        QTest::newRow("lone sign shows 1") << u"2"_s << u"*+"_s << u"1"_s << onePerRow;
        QTest::newRow("0 stays while typing: no wrap") << u"2"_s << u"*0"_s << u"0"_s << oneRow;
        QTest::newRow("00 stays too") << u"2"_s << u"*00"_s << u"00"_s << oneRow;
        QTest::newRow("2 wraps after two") << u"5"_s << u"*2"_s << u"2"_s << u"w=    4, h=    2"_s;
    }

    void wrapCount()
    {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, size);
        addByDialog(makeFiles({2, 2, 2}));
        QTest::mouseClick(w->cbTurn, Qt::LeftButton);
        w->seTurn->setText(start);
        w->seTurn->setFocus();
        QTRY_VERIFY(w->seTurn->hasFocus());
        typeIntoTurn(keys);
        QCOMPARE(w->seTurn->text(), shown);
        QCOMPARE(panel(4), size);

        // Leaving the field turns a 0 into 1 and refreshes.
        QTest::mouseClick(w->cbPalleat, Qt::LeftButton);
        QTRY_VERIFY(!w->seTurn->hasFocus());
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        const bool zero = shown.startsWith(u'0');
        QCOMPARE(w->seTurn->text(), zero ? u"1"_s : shown);
        QCOMPARE(panel(4), zero ? u"w=    2, h=    3"_s : size);
    }

    // With 0 in the field, the button takes the focus first (0 becomes 1: one image
    // per row); the menu item leaves the focus in the field (one row, as shown).
    void joinWithZeroInTheField_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("bbRun") << false << 2 << 3;
        QTest::newRow("R1") << true << 6 << 1;
    }

    void joinWithZeroInTheField()
    {
        QFETCH(bool, byMenu);
        QFETCH(int, width);
        QFETCH(int, height);
        addByDialog(makeFiles({2, 2, 2}));
        const QString out = file(u"joined.bmp"_s);
        w->edFileSave->setText(out);
        w->cbPalleat->setCurrentIndex(1);  // ２４ｂｉｔ
        QTest::mouseClick(w->cbTurn, Qt::LeftButton);
        w->seTurn->setFocus();
        QTRY_VERIFY(w->seTurn->hasFocus());
        typeIntoTurn(u"*0"_s);
        QCOMPARE(panel(4), u"w=    6, h=    1"_s);

        if (byMenu) {
            QTest::keyClick(w, Qt::Key_R, Qt::AltModifier);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_R);
        } else {
            QTest::mouseClick(w->bbRun, Qt::LeftButton);
        }

        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("結合処理が正常に終了しました"));
        const kit::WitnessImage image = kit::readWithPillow(out.toStdString());
        QVERIFY2(image.ok, image.error.c_str());
        QCOMPARE(image.width, width);
        QCOMPARE(image.height, height);
        const std::uint32_t tiles[] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; ++i) {
            const int x = width == 6 ? 2 * i : 0, y = width == 6 ? 0 : i;
            QCOMPARE(image.pixel(x, y), tiles[i]);
            QCOMPARE(image.pixel(x + 1, y), tiles[i]);
        }
        // The written file is in the preview.
        QCOMPARE(w->imView->pixmap().size(), QSize(width, height));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The chosen name goes into edFileSave as the dialog gives it, a name without an
    // extension left without one; a cancel keeps the text.
    void saveDialog()
    {
        const QString before = w->edFileSave->text();
        const auto realDialog = w->dialogs.saveFile;
        w->dialogs.saveFile = [] { return std::optional<QString>(); };
        w->S1->trigger();
        QCOMPARE(w->edFileSave->text(), before);

        w->dialogs.saveFile = realDialog;
        const QString folder = QString::fromStdString(dir_->path());
        answerFileDialog(u"result"_s);
        QTest::mouseClick(w->btSaveFile, Qt::LeftButton);
        QCOMPARE(w->edFileSave->text(), folder + u"/result"_s);
    }

    // Nothing is kept between runs: after both real dialogs were used and the
    // windows are gone, the home folder (a fresh one, for the tests) is as empty
    // as it was.
    void nothingStoredBetweenRuns()
    {
        const QStringList paths = makeFiles({2});
        answerFileDialog(u"a.bmp"_s);
        QTest::mouseClick(w->bbFileSelect, Qt::LeftButton);
        answerFileDialog(u"out.bmp"_s);
        QTest::mouseClick(w->btSaveFile, Qt::LeftButton);
        QCOMPARE(shownPaths(), paths);
        QCOMPARE(w->edFileSave->text(), file(u"out.bmp"_s));
        open_.close();

        QStringList written;
        QDirIterator it(QDir::homePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        QCOMPARE(written, QStringList());
    }

    // The first join with the output path the window starts with writes
    // OUTPUT.BMP into the working folder.
    void firstJoinIntoTheWorkingFolder()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(dir_->path())));
        open_.close();
        const bool opened = open_.open(tessera::IDOK);
        QDir::setCurrent(before);
        QVERIFY(opened);
        w = open_.w;
        view = w->lvFileSelect;

        addByDialog(makeFiles({2, 2}));
        QTest::mouseClick(w->bbRun, Qt::LeftButton);
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("結合処理が正常に終了しました"));
        const kit::WitnessImage image = kit::readWithPillow(file(u"OUTPUT.BMP"_s).toStdString());
        QVERIFY2(image.ok, image.error.c_str());
        QCOMPARE(image.width, 4);
        QCOMPARE(image.pixel(0, 0), kRed);
        QCOMPARE(image.pixel(3, 0), kGreen);
    }
};

TESSERA_UI_TEST_MAIN(CommandsTest)
#include "commands_test.moc"
