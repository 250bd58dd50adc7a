// The main window as built: its start state, the place of every control at the
// normal size and maximized, how it is drawn, the tab order, the menus, the quit
// question, the message boxes and the error box around every handler.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/shell.h"
#include "bitmap/errors.h"
#include "core/message_box.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/spin_edit.h"
#include "ui/status_panels.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using tessera::testing::app;

namespace {

// Every control but the status bar, where the window places it in its client area.
const struct {
    // The object name that findChild() looks up. Each place is used twice by geometry_data(), so
    // the 16 entries make 32 rows.
    const char* name;
    // Left, top, width and height in the client area. The bevel bvView frames the picture imView
    // with two pixels on each side: 401 - 2 = 399, 209 - 2 = 207 and 110 + 4 = 114.
    QRect rect;
} kPlaces[] = {
    {"Label2", {360, 210, 33, 12}},     {"imView", {401, 209, 110, 110}},
    {"bvView", {399, 207, 114, 114}},   {"Label1", {280, 236, 39, 12}},
    {"bbRun", {15, 296, 25, 25}},       {"bbFileSelect", {16, 8, 25, 25}},
    {"btSaveFile", {16, 232, 25, 25}},  {"edFileSave", {8, 264, 385, 20}},
    {"bbClear", {320, 8, 25, 25}},      {"lvFileSelect", {8, 40, 505, 161}},
    {"bbDelete", {280, 8, 25, 25}},     {"bbUp", {448, 8, 25, 25}},
    {"bbDown", {480, 8, 25, 25}},       {"cbTurn", {224, 208, 81, 17}},
    {"seTurn", {304, 206, 49, 21}},     {"cbPalleat", {320, 232, 73, 20}},
};

// The kinds of failure a handler can meet.
enum class Failure { Own, Memory, Standard, Foreign };

// The look of desktops whose theme puts pictures on the standard buttons, as
// the one where the boxes were seen with them.
class StandardButtonPictures : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style it wraps, so nothing here deletes it.
    StandardButtonPictures() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}
    // Overrides a single hint and leaves every other one to Fusion, so a picture found on a button
    // can only come from that hint.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// Throws the exception that stands for `kind`. Tests put it into the window's dialog hooks, or
// hand it to guarded(), to make a handler fail at a chosen point.
[[noreturn]] void fail(Failure kind)
{
    switch (kind) {
    case Failure::Own: tessera::fail(tessera::Reason::FileCannotOpen, "/no/such/a.bmp");
    case Failure::Memory: throw std::bad_alloc();
    // A standard exception that carries an error code. The tests expect the text for that code in
    // the box, not the general text for unknown failures.
    case Failure::Standard: throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // An int derives from no exception class, so only a catch-all can stop it.
    case Failure::Foreign: throw 42;
    }
    // Reached by none of the four named kinds. It keeps the promise of [[noreturn]] for any other
    // value, since returning from such a function is undefined behaviour.
    throw 0;
}

}  // namespace

// Lets a Failure travel through QVariant, which addColumn<Failure>() and QFETCH need. The macro
// specializes a Qt template, so it must stand at global scope and before the first use of the type
// in a table.
Q_DECLARE_METATYPE(Failure)

class MainWindowTest : public QObject {
    Q_OBJECT

    tessera::testing::OpenWindows open_;
    // Borrowed from open_: set by init() once the window is open, and null again after cleanup(),
    // so no test can go on using the window of the one before.
    tessera::TfrmMain* w = nullptr;

    // Searches the whole tree under the window for an object with both this name and this type.
    // The answer is null if either differs; menus() relies on that to tell menus from items, while
    // most callers use the result unchecked and would crash on a renamed control.
    template <typename T>
    T* find(const char* name)
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }

    void maximize()
    {
        // The window system applies this later, so the size has to be waited for.
        w->showMaximized();
        // The normal client width is 520, so the width passes only once the window has grown. On a
        // timeout the macro returns from this helper alone and the test goes on, which is why
        // callers look at currentTestFailed() next.
        QTRY_VERIFY(w->width() > 520 && w->height() > 400);
    }

    // Where a widget sits in the client area, the area under the menu bar.
    QRect clientGeometry(QWidget* widget) const
    {
        // mapTo() counts from the window's corner, menu bar included; taking off the central
        // widget's position moves the origin below the menu bar. This also works for the status
        // bar, which lies outside the central widget: its y comes out as the central widget's
        // height.
        const QPoint topLeft = widget->mapTo(w, QPoint(0, 0)) - w->centralWidget()->pos();
        return {topLeft, widget->size()};
    }

private slots:
    // Qt Test runs this before every test function and every data row, so each starts with a fresh
    // window, an empty list and no recorded boxes.
    void init()
    {
        // IDNO is the answer message boxes get unless a test changes open_.answer, so a quit
        // question nobody expected leaves the window open.
        QVERIFY(open_.open(tessera::IDNO));
        w = open_.w;
    }

    // Runs after a failed test too, so the window is closed whatever happened.
    void cleanup()
    {
        open_.close();
        w = nullptr;
    }

    void startState()
    {
        QCOMPARE(w->windowTitle(), u"Tessera"_s);
        const QString out = find<QLineEdit>("edFileSave")->text();
        QCOMPARE(QFileInfo(out).fileName(), u"OUTPUT.BMP"_s);
        QCOMPARE(QFileInfo(out).absolutePath(), QDir::currentPath());
        QCOMPARE(find<QComboBox>("cbPalleat")->currentText(), u"３２ｂｉｔ"_s);
        QVERIFY(!find<QCheckBox>("cbTurn")->isChecked());
        QCOMPARE(find<tessera::SpinEdit>("seTurn")->text(), u"1"_s);
        QCOMPARE(find<QTreeWidget>("lvFileSelect")->topLevelItemCount(), 0);
        QVERIFY(find<QLabel>("imView")->pixmap().isNull());

        auto* status = find<tessera::StatusPanels>("StatusBar1");
        // One text per panel. The loop runs to kPanelCount, so this array must grow with it or be
        // read past its end.
        const QString panels[] = {u"画像ファイルを読み込んでください"_s, u"ファイル数"_s, u"0"_s, u"サイズ"_s, QString()};
        for (int i = 0; i < tessera::StatusPanels::kPanelCount; ++i)
            QCOMPARE(status->text(i), panels[i]);

        // The name doubles as the failure message, so a failed row of the loop tells which control
        // was wrong.
        for (const char* off : {"bbRun", "bbDelete", "bbClear", "bbUp", "bbDown"})
            QVERIFY2(!find<QPushButton>(off)->isEnabled(), off);
        QVERIFY(!find<QWidget>("seTurn")->isEnabled());
        QVERIFY(!find<QAction>("R1")->isEnabled());
        for (const char* on : {"bbFileSelect", "btSaveFile"})
            QVERIFY2(find<QPushButton>(on)->isEnabled(), on);
        for (const char* on : {"N1", "S1", "TesseraX1", "About1"})
            QVERIFY2(find<QAction>(on)->isEnabled(), on);
    }

    // The output goes where the user can write: the working folder, else home.
    void defaultOutputPath_data()
    {
        QTest::addColumn<bool>("workingFolderGone");
        QTest::newRow("working folder") << false;
        QTest::newRow("working folder removed: home") << true;
    }

    // Changes the working folder of the whole process for the length of one call, so the order of
    // steps matters: remember the old folder, enter the new one, perhaps remove it, ask, go back,
    // and only then compare.
    void defaultOutputPath()
    {
        QFETCH(bool, workingFolderGone);
        const QString before = QDir::currentPath();
        auto working = std::make_unique<tessera::testkit::TempDir>();
        // Taken while the folder still exists, since the path object is gone after the reset
        // below.
        const QString folder = QString::fromStdString(working->path());
        QVERIFY(QDir::setCurrent(folder));
        // Removes the folder the process is standing in, which leaves it without a valid working
        // folder.
        if (workingFolderGone)
            working.reset();
        const QString chosen = tessera::TfrmMain::defaultOutputPath();
        // Goes back before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests in the temporary folder.
        QDir::setCurrent(before);
        QCOMPARE(chosen, (workingFolderGone ? QDir::homePath() : folder) + u"/OUTPUT.BMP"_s);
    }

    // The normal size is the designed one; it never gets smaller, only larger
    // (maximized), so the desktop offers to maximize it.
    void sizes()
    {
        QCOMPARE(w->centralWidget()->width(), 520);
        // The client area was designed as 520 by 344 with the status bar in it. The bar is 19
        // high, so the central widget gets 325.
        QCOMPARE(w->centralWidget()->height() + find<QWidget>("StatusBar1")->height(), 344);
        // The menu bar's height depends on font and style, so it is added as measured and not as a
        // fixed number.
        QCOMPARE(w->height(), 344 + w->menuBar()->height());
        QCOMPARE(w->minimumSize(), w->size());
        // QWIDGETSIZE_MAX is Qt's value for no upper limit. A maximum equal to the minimum would
        // fix the size, and desktops commonly offer no maximizing for such a window.
        QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void geometry_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("expected");
        // Crosses both window states with all places. The rows are named like "bbRun" and "bbRun
        // maximized", so a failure shows the control and the state.
        for (const bool maximized : {false, true})
            for (const auto& place : kPlaces)
                QTest::addRow("%s%s", place.name, maximized ? " maximized" : "")
                    << maximized << QString::fromLatin1(place.name) << place.rect;
    }

    // Every control keeps its place and size when the window is maximized.
    void geometry()
    {
        QFETCH(bool, maximized);
        QFETCH(QString, name);
        QFETCH(QRect, expected);
        if (maximized)
            maximize();
        // A failed wait in maximize() only left that helper. Without this check the geometry of a
        // window that never grew would be compared, and the report would blame the wrong thing.
        if (QTest::currentTestFailed())
            return;
        auto* widget = w->findChild<QWidget*>(name);
        // Stops a misspelt or missing name here, before clientGeometry() uses the pointer.
        QVERIFY(widget);
        QCOMPARE(clientGeometry(widget), expected);
    }

    // The labels, the picture and the bevel lie below every control; the bevel
    // lies over the picture, so the preview area shows the bevel's hint.
    void stackingAndHints()
    {
        QWidget* client = w->centralWidget();
        // The point lies inside both the picture and the bevel, and childAt() gives the topmost
        // child, so this shows which one the pointer meets and whose tooltip appears.
        QCOMPARE(client->childAt(450, 250), find<QWidget>("bvView"));
        QCOMPARE(find<QWidget>("bvView")->toolTip(), u"画像内容"_s);
        QVERIFY(find<QWidget>("imView")->toolTip().isEmpty());
        // Qt keeps sibling widgets in the children list from the bottom of the stack to the top,
        // so a smaller index means lower down. The names must belong to direct children of the
        // central widget.
        const QList<QObject*> order = client->children();
        const auto at = [&](const char* name) { return order.indexOf(find<QObject>(name)); };
        QVERIFY(at("imView") < at("bvView"));
        for (const char* low : {"Label1", "Label2", "imView", "bvView"})
            for (const char* control : {"bbRun", "edFileSave", "cbTurn", "seTurn", "cbPalleat", "lvFileSelect"})
                QVERIFY2(at(low) < at(control), low);

        const struct {
            const char* name;
            QString hint;
        } hints[] = {
            {"bbRun", u"実行"_s},
            {"bbFileSelect", u"読込元"_s},
            {"btSaveFile", u"保存先"_s},
            {"edFileSave", u"保存先ファイル"_s},
            {"bbClear", u"全て削除"_s},
            {"bbDelete", u"選択削除"_s},
            {"bbUp", u"ファイルを上に移動"_s},
            {"bbDown", u"ファイルを下に移動"_s},
            {"cbTurn", u"チェック時折り返しする"_s},
            {"seTurn", u"１～９９９まで"_s},
        };
        for (const auto& h : hints)
            QCOMPARE(find<QWidget>(h.name)->toolTip(), h.hint);
        QVERIFY(find<QWidget>("lvFileSelect")->toolTip().isEmpty());
    }

    void captions()
    {
        QCOMPARE(find<QLabel>("Label1")->text(), u"パレット"_s);
        QCOMPARE(find<QLabel>("Label2")->text(), u"にする"_s);
        QCOMPARE(find<QCheckBox>("cbTurn")->text(), u"折り返しを"_s);

        auto* list = find<QTreeWidget>("lvFileSelect");
        const QString columns[] = {u"ファイル名"_s, u"Ｗｉｄｔｈ"_s, u"Ｈｅｉｇｈｔ"_s, u"パレット"_s};
        // The columns add up to 480 of the list's 505 pixels. The rest is the stretch of bare
        // header that drawing() looks at.
        const int widths[] = {300, 55, 55, 70};
        QCOMPARE(list->columnCount(), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(list->headerItem()->text(c), columns[c]);
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->isSortingEnabled());
        QVERIFY(list->header()->sectionsClickable());

        auto* depth = find<QComboBox>("cbPalleat");
        // The digits and letters are full-width, and the one-digit depths begin with an
        // ideographic space (U+3000) so that they line up with the two-digit ones. The texts are
        // compared exactly, so an ordinary space would fail.
        const QString items[] = {u"３２ｂｉｔ"_s, u"２４ｂｉｔ"_s, u"１６ｂｉｔ"_s, u"１５ｂｉｔ"_s,
                                 u"\u3000８ｂｉｔ"_s, u"\u3000４ｂｉｔ"_s, u"\u3000１ｂｉｔ"_s};
        QCOMPARE(depth->count(), 7);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(depth->itemText(i), items[i]);
        QVERIFY(!depth->isEditable());
    }

    // The bar follows the bottom edge over the whole width. The size panels sit at
    // 345 and 385, the last running to the right end; the count holds six digits
    // whole, and the message panel its longest text.
    void statusPanels_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal size") << false;
        QTest::newRow("maximized") << true;
    }

    void statusPanels()
    {
        QFETCH(bool, maximized);
        if (maximized)
            maximize();
        if (QTest::currentTestFailed())
            return;
        auto* status = find<tessera::StatusPanels>("StatusBar1");
        // The bar starts where the central widget ends and spans the window's full width, 19
        // pixels high in both states.
        QCOMPARE(clientGeometry(status), QRect(0, w->centralWidget()->height(), w->width(), 19));
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, hence the - 1.
        QCOMPARE(status->geometry().bottom(), w->height() - 1);
        // The last panel takes all that is left: 520 - 385 = 135 pixels at the normal size, more
        // when maximized.
        QCOMPARE(status->panel(4)->geometry(), QRect(385, 0, w->width() - 385, 19));
        QCOMPARE(status->panel(3)->geometry(), QRect(345, 0, 40, 19));
        // The count panel has no fixed width here; only its right end is pinned, at the start of
        // the panel after it. right() is the last column inside, so + 1 gives the edge.
        QCOMPARE(status->panel(2)->geometry().right() + 1, 345);
        // The two left panels are checked relative to the count panel: the caption takes the 60
        // pixels before it, and the message panel fills everything from 0 up to the caption. A
        // wider count thus makes the message panel narrower.
        QCOMPARE(status->panel(1)->geometry(), QRect(status->panel(2)->x() - 60, 0, 60, 19));
        QCOMPARE(status->panel(0)->geometry(), QRect(0, 0, status->panel(1)->x(), 19));

        const struct {
            int panel;
            QString text;
        } longest[] = {{2, u"999999"_s}, {0, u"画像サイズの異なるファイルが存在します"_s}, {4, u"w=99999, h=99999"_s}};
        for (const auto& cell : longest) {
            QLabel* label = status->panel(cell.panel);
            // Written straight into the live label, since the size hint depends on its text, font
            // and margins. The hint is the width needed to show the text uncut.
            label->setText(cell.text);
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(cell.text));
        }
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("allEnabled");
        QTest::addColumn<QStringList>("visited");
        // The walk starts on bbFileSelect, so the list begins with its successor and ends with
        // bbFileSelect itself, which proves that the order closes into a ring.
        QTest::newRow("every control enabled")
            << true
            << QStringList{u"bbDelete"_s, u"bbClear"_s, u"bbUp"_s, u"bbDown"_s, u"lvFileSelect"_s,
                           u"btSaveFile"_s, u"cbTurn"_s, u"seTurn"_s, u"cbPalleat"_s, u"edFileSave"_s,
                           u"bbRun"_s, u"bbFileSelect"_s};
        QTest::newRow("start state passes over the disabled")
            << false
            << QStringList{u"lvFileSelect"_s, u"btSaveFile"_s, u"cbTurn"_s, u"cbPalleat"_s, u"edFileSave"_s,
                           u"bbFileSelect"_s};
    }

    void tabOrder()
    {
        QFETCH(bool, allEnabled);
        QFETCH(QStringList, visited);
        // These six are the controls startState() finds disabled, and Tab passes over disabled
        // widgets. They are enabled directly, without filling the list first.
        if (allEnabled)
            for (const char* name : {"bbRun", "bbDelete", "bbClear", "bbUp", "bbDown", "seTurn"})
                find<QWidget>(name)->setEnabled(true);
        find<QWidget>("bbFileSelect")->setFocus();
        // Focus arrives only when the window has become active, which can take a few turns of the
        // event loop.
        QTRY_COMPARE(QApplication::focusWidget(), find<QWidget>("bbFileSelect"));
        QStringList seen;
        for (qsizetype i = 0; i < visited.size(); ++i) {
            // The focus widget is asked for anew on each pass because the key before has moved it.
            // One key is sent for each expected name, so a wrong stop shifts all names after it in
            // the comparison.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, visited);
    }

    void menus()
    {
        const struct {
            const char* name;
            QString caption;
        } items[] = {
            {"File1", u"ﾌｧｲﾙ(&F)"_s},          {"N1", u"読込元(&O)"_s},
            {"S1", u"保存先(&S)"_s},           {"TesseraX1", u"Tesseraの終了(&X)"_s},
            {"Run", u"実行(&R)"_s},            {"R1", u"実行(&R)"_s},
            {"Help1", u"ﾍﾙﾌﾟ(&H)"_s},          {"About1", u"ﾊﾞｰｼﾞｮﾝ情報(&A)"_s},
        };
        for (const auto& item : items) {
            // A menu has its caption in title() and an item in text(). Looking for a QMenu first
            // and falling back to QAction lets one table serve both.
            if (auto* menu = find<QMenu>(item.name))
                QCOMPARE(menu->title(), item.caption);
            else
                QCOMPARE(find<QAction>(item.name)->text(), item.caption);
        }
        QVERIFY(find<QAction>("N2")->isSeparator());
        // Compares the whole list, so an item added, missing or out of order in the File menu
        // fails here.
        QCOMPARE(find<QMenu>("File1")->actions(),
                 (QList<QAction*>{find<QAction>("N1"), find<QAction>("S1"), find<QAction>("N2"),
                                  find<QAction>("TesseraX1")}));
        // Only the letters marked with & lead to the items. A shortcut on any of them would add a
        // second way in, and ctrlLettersReachNoItem() tests the same rule with real keys.
        for (QAction* header : w->menuBar()->actions()) {
            QVERIFY(header->shortcut().isEmpty());
            for (QAction* item : header->menu()->actions())
                QVERIFY2(item->shortcut().isEmpty(), qPrintable(item->text()));
        }
    }

    void accessKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<int>("itemKey");
        QTest::addColumn<QString>("item");
        QTest::newRow("Alt+F then X") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_X) << u"TesseraX1"_s;
        QTest::newRow("Alt+F then O") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_O) << u"N1"_s;
        QTest::newRow("Alt+F then S") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_S) << u"S1"_s;
        QTest::newRow("Alt+R then R") << u"Run"_s << int(Qt::Key_R) << int(Qt::Key_R) << u"R1"_s;
        QTest::newRow("Alt+H then A") << u"Help1"_s << int(Qt::Key_H) << int(Qt::Key_A) << u"About1"_s;
    }

    // Plays the two keys as a user would: Alt with the menu's letter opens the popup, then the
    // bare letter picks the item in it.
    void accessKeys()
    {
        QFETCH(QString, menu);
        QFETCH(int, menuKey);
        QFETCH(int, itemKey);
        QFETCH(QString, item);
        auto* action = w->findChild<QAction*>(item);
        // R1 is disabled while no file is listed, and a disabled item does not trigger.
        action->setEnabled(true);
        // Keep the items' own work out of this test: only which item the keys reach counts.
        action->disconnect(w);
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(w, Qt::Key(menuKey), Qt::AltModifier);
        // The menu opens through the event loop, so it is waited for. Comparing with the named
        // menu also shows that the letter opened the right one.
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->findChild<QMenu*>(menu)));
        // Goes to the popup and without Alt, because an open menu takes the keyboard and finds its
        // items by the bare letter.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(itemKey));
        QTRY_COMPARE(triggered.count(), 1);
    }

    void ctrlLettersReachNoItem()
    {
        // QSignalSpy cannot be copied or moved, so the vector holds it through pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* header : w->menuBar()->actions())
            for (QAction* item : header->menu()->actions())
                spies.push_back(std::make_unique<QSignalSpy>(item, &QAction::triggered));
        // All the letters used by the menus and their items, now with Ctrl in place of Alt.
        for (Qt::Key key : {Qt::Key_F, Qt::Key_O, Qt::Key_S, Qt::Key_X, Qt::Key_R, Qt::Key_H, Qt::Key_A})
            QTest::keyClick(w, key, Qt::ControlModifier);
        for (const auto& spy : spies)
            QVERIFY(spy->isEmpty());
        // Catches a key that reached a command by some way other than a menu item, as far as that
        // command shows a box.
        QVERIFY(open_.boxes.empty());
    }

    void quitQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("close button, No") << int(tessera::IDNO) << false << true;
        QTest::newRow("close button, Yes") << int(tessera::IDYES) << false << false;
        QTest::newRow("File menu, No") << int(tessera::IDNO) << true << true;
        QTest::newRow("File menu, Yes") << int(tessera::IDYES) << true << false;
    }

    void quitQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, byMenu);
        QFETCH(bool, stillOpen);
        open_.answer = answer;
        auto* out = find<QLineEdit>("edFileSave");
        // Values that differ from the start state, so that a window which was rebuilt or reset
        // after No would be noticed below.
        out->setText(u"/tmp/kept.bmp"_s);
        find<QCheckBox>("cbTurn")->setChecked(true);

        if (byMenu)
            find<QAction>("TesseraX1")->trigger();
        else
            w->close();

        // Both ways of quitting must ask exactly once. The menu item would show two boxes if it
        // asked by itself and then closed through the same question.
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("Ｔｅｓｓｅｒａを終了しますか？"));
        QCOMPARE(open_.boxes[0].caption, std::string("確認"));
        // The same flags realMessageBox_data() uses for its question with Yes and No.
        QCOMPARE(open_.boxes[0].flags, 0x24);
        QCOMPARE(w->isVisible(), stillOpen);
        if (stillOpen) {
            QCOMPARE(out->text(), u"/tmp/kept.bmp"_s);
            QVERIFY(find<QCheckBox>("cbTurn")->isChecked());
        }
    }

    void sessionEndAsksNothing()
    {
        // The prepared answer is No, so if this path asked, the window would stay open and a box
        // would be recorded. Both are checked.
        w->endSession();
        QVERIFY(!w->isVisible());
        QVERIFY(open_.boxes.empty());
    }

    // The real box, answered from inside its loop: Qt's Japanese button texts with
    // no pictures, the flags' icon, and the answer's code. Escape and a close do
    // not answer a question; they are OK to a report.
    void realMessageBox_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("escapeAnswers");
        QTest::newRow("question, No") << 0x24 << u"いいえ(&N)"_s << QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s}
                                      << int(QMessageBox::Question) << int(tessera::IDNO) << false;
        QTest::newRow("question, Yes") << 0x24 << u"はい(&Y)"_s << QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s}
                                       << int(QMessageBox::Question) << int(tessera::IDYES) << false;
        QTest::newRow("warning, OK") << 0x30 << u"OK"_s << QStringList{u"OK"_s} << int(QMessageBox::Warning)
                                     << int(tessera::IDOK) << true;
        QTest::newRow("error, OK") << 0x10 << u"OK"_s << QStringList{u"OK"_s} << int(QMessageBox::Critical)
                                   << int(tessera::IDOK) << true;
    }

    // The box blocks in its own event loop, so the callback is set up first and does everything
    // from inside: it notes title, text, icon and buttons, tries Escape, then a close, then the
    // button. The checks wait until the call has returned.
    void realMessageBox()
    {
        QFETCH(int, flags);
        QFETCH(QString, press);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(int, code);
        QFETCH(bool, escapeAnswers);
        // Set for the whole application, which takes ownership of the style. With a style that
        // asks for pictures, their absence below shows that the box itself keeps them off.
        QApplication::setStyle(new StandardButtonPictures);
        // The hooks of the window in open_ only record boxes and answer them.
        tessera::TfrmMain own;  // its own dialogs are the real ones
        QStringList seen;
        QString title, text;
        int seenIcon = -1;
        bool pictures = false, answeredByEscape = false, answeredByClose = false;
        tessera::testing::answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            seenIcon = box->icon();
            QAbstractButton* target = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen << b->text();
                pictures = pictures || !b->icon().isNull();
                if (b->text() == press)
                    target = b;
            }
            // Tried before any button: a report with OK alone closes on it, and a question has to
            // stay open.
            QTest::keyClick(box, Qt::Key_Escape);
            answeredByEscape = !box->isVisible();
            // The box is finished once it is hidden, so nothing more may be pressed. Reports leave
            // here, which is why answeredByClose stays false for them.
            if (answeredByEscape)
                return;
            box->close();
            answeredByClose = !box->isVisible();
            if (answeredByClose)
                return;
            // Only a question gets this far. If no button has the wanted text, done(0) still ends
            // the modal loop, so the test fails on its comparisons and does not hang.
            if (target)
                target->click();
            else
                box->done(0);
        });
        const int answer = own.dialogs.messageBox("読込元ファイルがありません", "エラー", flags);
        // Puts the plain style back before the first check, because a failing check returns and
        // would leave the pictures on for the tests that follow.
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QCOMPARE(title, u"エラー"_s);
        QCOMPARE(text, u"読込元ファイルがありません"_s);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seen, buttons);
        QVERIFY(!pictures);
        QCOMPARE(answeredByEscape, escapeAnswers);
        QVERIFY(!answeredByClose);
        QCOMPARE(answer, code);
    }

    // A failure in a handler ends it there and shows the error box once; the
    // window goes on taking commands.
    void errorBoxForHandlerFailure()
    {
        int shown = 0;
        // Fails inside a handler that is reached through the real path of menu, popup and event
        // loop.
        w->dialogs.about = [] { fail(Failure::Own); };
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);

        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("ﾌｧｲﾙ /no/such/a.bmp は開けません."));
        QCOMPARE(open_.boxes[0].caption, std::string("Ｔｅｓｓｅｒａ"));
        QCOMPARE(open_.boxes[0].flags, tessera::mb::ICONERROR);
        QVERIFY(w->isVisible());
        // The menu must be gone as well; a popup left open would go on catching the keyboard.
        QVERIFY(!QApplication::activePopupWidget());

        // The same command now succeeds, which shows that the failure did not leave the handler or
        // the menu unusable. The number of boxes must stay at one.
        w->dialogs.about = [&] { ++shown; };
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
        QCOMPARE(shown, 1);
        QCOMPARE(open_.boxes.size(), std::size_t{1});
    }

    // Each handler catches its own failure, whatever was thrown, at its own
    // boundary: the calls here come straight from the test, with no event loop
    // or application-wide guard around them, so a failure that got past a
    // handler would reach the test.
    void everyHandlerCatchesItsFailure_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        const QString own = u"ﾌｧｲﾙ /no/such/a.bmp は開けません."_s;
        // Every handler that can fail: through a dialog, the overwrite question of a
        // run (one tile listed, the output there already) or the quit question.
        QTest::newRow("bbFileSelect") << u"bbFileSelect"_s << Failure::Own << own;
        QTest::newRow("N1") << u"N1"_s << Failure::Memory << u"ﾒﾓﾘが足りません."_s;
        QTest::newRow("btSaveFile") << u"btSaveFile"_s << Failure::Foreign << u"予期しないエラーが発生しました."_s;
        QTest::newRow("S1") << u"S1"_s << Failure::Standard << u"ｼｽﾃﾑ ﾘｿｰｽが足りません."_s;
        QTest::newRow("bbRun") << u"bbRun"_s << Failure::Own << own;
        QTest::newRow("R1") << u"R1"_s << Failure::Standard << u"ｼｽﾃﾑ ﾘｿｰｽが足りません."_s;
        QTest::newRow("About1") << u"About1"_s << Failure::Own << own;
        QTest::newRow("TesseraX1") << u"TesseraX1"_s << Failure::Memory << u"ﾒﾓﾘが足りません."_s;
        // "close" names no widget; the test turns it into a call of close(), which asks the quit
        // question.
        QTest::newRow("quit question") << u"close"_s << Failure::Own << own;
    }

    // Prepares what the handler needs, then replaces the dialog hooks with failing ones, triggers
    // the handler once and expects one box with the text for that failure.
    void everyHandlerCatchesItsFailure()
    {
        QFETCH(QString, trigger);
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        tessera::testkit::TempDir dir;
        // A run asks its overwrite question only with a tile listed and the output file present,
        // so both are made here while the hooks still work. The three bytes written to out.bmp
        // only need to exist.
        if (trigger == u"bbRun"_s || trigger == u"R1"_s) {
            const std::string tile = dir.file("tile.bmp");
            tessera::testkit::writeFile(tile, tessera::testkit::buildBmp(tessera::testkit::BmpSpec{}));
            tessera::testkit::writeFile(dir.file("out.bmp"), {1, 2, 3});
            // Holds `tile` by reference, which ends with this block. The hook is replaced right
            // after it, before anything can call it again.
            w->dialogs.openFiles = [&] { return QStringList{QString::fromStdString(tile)}; };
            find<QPushButton>("bbFileSelect")->click();
            find<QLineEdit>("edFileSave")->setText(QString::fromStdString(dir.file("out.bmp")));
            QVERIFY(find<QPushButton>("bbRun")->isEnabled());
        }
        // The return type is written out because a body that only throws would be deduced as void
        // and would not fit the hook.
        w->dialogs.openFiles = [failure]() -> QStringList { fail(failure); };
        w->dialogs.saveFile = [failure]() -> std::optional<QString> { fail(failure); };
        w->dialogs.about = [failure] { fail(failure); };
        std::vector<std::string> shown;
        w->dialogs.messageBox = [&](const std::string& message, const std::string& caption, int) {
            // One hook plays both parts: the caption of a question makes the handler fail there,
            // and any other caption belongs to the error box, whose text is kept.
            if (caption == "確認")
                fail(failure);
            shown.push_back(message);
            return tessera::IDOK;
        };

        if (trigger == u"close"_s)
            w->close();
        else if (auto* button = w->findChild<QPushButton*>(trigger))
            button->click();
        else
            w->findChild<QAction*>(trigger)->trigger();

        // Compares the whole vector, so both a missing box and a second one fail, as well as a
        // wrong text.
        QCOMPARE(shown, std::vector<std::string>{text.toStdString()});
        QVERIFY(w->isVisible());
    }

    void errorBoxText_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("the program's own") << Failure::Own << u"ﾌｧｲﾙ /no/such/a.bmp は開けません."_s;
        QTest::newRow("memory exhausted in the standard library") << Failure::Memory << u"ﾒﾓﾘが足りません."_s;
        QTest::newRow("another standard exception, in the system's words")
            << Failure::Standard << u"ｼｽﾃﾑ ﾘｿｰｽが足りません."_s;
        QTest::newRow("no standard exception") << Failure::Foreign << u"予期しないエラーが発生しました."_s;
    }

    // The error box outside any handler, as start-up and the run's top use it.
    void errorBoxText()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        // The failure is thrown directly under the guard with no handler in between. That the test
        // goes on to the next line already shows that nothing escaped.
        app().guarded([failure] { fail(failure); });
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(open_.boxes[0].text), text);
        QCOMPARE(open_.boxes[0].caption, std::string("Ｔｅｓｓｅｒａ"));
        QCOMPARE(open_.boxes[0].flags, tessera::mb::ICONERROR);
    }

    void aboutFromHelpMenu()
    {
        // The shell's About runs the real dialog modally; answer it with OK.
        QString title;
        // Must be set up before the trigger, which does not return until the dialog has been
        // answered.
        tessera::testing::answerNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            if (auto* ok = modal->findChild<QPushButton*>(u"OKBtn"_s))
                ok->click();
        });
        find<QAction>("About1")->trigger();
        QCOMPARE(title, u"Tesseraのバージョン情報"_s);
        QVERIFY(!open_.windows.dlgVersionInf->isVisible());
        // The dialog object outlives its modal run, so its result can still be read here. Accepted
        // shows that it was OK that ended it.
        QCOMPARE(open_.windows.dlgVersionInf->result(), int(QDialog::Accepted));
    }

    // Drawn as designed: the preview's frame one lowered edge (dark above and to
    // the left, light below and to the right, nothing inside it), and the list's
    // header going on past its last column, drawn like a header, not left blank.
    void drawing()
    {
        // Renders the widgets into an image, so the pixels do not depend on other windows covering
        // this one.
        const QImage shot = w->centralWidget()->grab().toImage();
        const QPalette palette = find<QWidget>("bvView")->palette();
        const QRgb dark = palette.color(QPalette::Dark).rgb(), light = palette.color(QPalette::Light).rgb(),
                   face = palette.color(QPalette::Window).rgb();
        const QRect frame(399, 207, 114, 114);
        // Leaves out two pixels at each end, since the dark and the light edge meet in the
        // corners. For 114 pixels a side that is 2 to 111.
        for (int i = 2; i < 112; ++i) {
            QCOMPARE(shot.pixel(frame.left() + i, frame.top()), dark);
            QCOMPARE(shot.pixel(frame.left(), frame.top() + i), dark);
            QCOMPARE(shot.pixel(frame.left() + i, frame.bottom()), light);
            QCOMPARE(shot.pixel(frame.right(), frame.top() + i), light);
            // Row 208, between the frame's edge at 207 and the picture's top at 209, must have the
            // plain window colour. A two-pixel bevel would show here.
            QCOMPARE(shot.pixel(frame.left() + i, frame.top() + 1), face);
            QCOMPARE(shot.pixel(frame.left() + 1, frame.top() + i), face);
        }

        QHeaderView* header = find<QTreeWidget>("lvFileSelect")->header();
        const QImage bar = header->viewport()->grab().toImage();
        // Where the last section stops, in the header's own coordinates. The scan compares a
        // column 8 pixels before this point with one 10 pixels after it.
        const int end = header->sectionViewportPosition(3) + header->sectionSize(3);
        // Makes sure the second column lies inside the image; outside it there would be no header
        // to compare.
        QVERIFY(end + 10 < bar.width());
        // The last caption ends well before its section does, so both columns are bare header.
        for (int y = 0; y < bar.height(); ++y)
            QCOMPARE(bar.pixel(end + 10, y), bar.pixel(end - 8, y));
    }
};

TESSERA_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
