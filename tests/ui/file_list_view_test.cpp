// The list view: rows kept in step with the entries it holds, paths cut so that
// the file name shows, and the events and selection rules the handlers rely on.
#include <QFontMetrics>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "bitmap/errors.h"
#include "ui/file_list_view.h"
#include "ui/path_delegate.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;

class FileListViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tessera::FileListView> list_;

    QPoint centreOf(int row) const
    {
        return list_->visualItemRect(list_->topLevelItem(row)).center();
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (list_->topLevelItem(i)->isSelected())
                rows << i;
        return rows;
    }

    QStringList shownPaths() const
    {
        QStringList paths;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            paths << list_->topLevelItem(i)->text(0);
        return paths;
    }

    static tessera::ImageEntry entry(const std::string& path)
    {
        return {path, "10", "10", "24bit"};
    }

    // The tooltip a rest of the pointer on `row`'s path brings up.
    QString tooltipOf(int row)
    {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return u"(the last tooltip never went)"_s;
        const QPoint at = centreOf(row) - QPoint(list_->columnWidth(0) / 4, 0);
        QHelpEvent help(QEvent::ToolTip, at, list_->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list_->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

private slots:
    void init()
    {
        list_ = std::make_unique<tessera::FileListView>();
        list_->resize(505, 161);
        list_->change([](tessera::ImageList& entries) {
            for (int i = 0; i < 5; ++i)
                entries.append(entry("/d/" + std::to_string(i) + ".bmp"));
        });
        list_->show();
        QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
    }

    void cleanup() { list_.reset(); }

    // A change runs on the selection the user made in the view, and the view
    // shows its outcome: rows, texts, selection and focused row.
    void changeFollowsTheUser()
    {
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(3));
        list_->change([](tessera::ImageList& entries) {
            entries.DeleteSelectedFiles();
            entries.append(entry("/d/画像.bmp"));
        });
        QCOMPARE(shownPaths(), (QStringList{u"/d/0.bmp"_s, u"/d/2.bmp"_s, u"/d/4.bmp"_s, u"/d/画像.bmp"_s}));
        QCOMPARE(list_->topLevelItem(3)->text(1), u"10"_s);
        QCOMPARE(list_->topLevelItem(3)->text(3), u"24bit"_s);
        QCOMPARE(selectedRows(), QList<int>{2});  // the focused row, reselected
        QCOMPARE(list_->indexOfTopLevelItem(list_->currentItem()), 2);

        list_->change(&tessera::ImageList::MoveEntryUp);
        QCOMPARE(shownPaths(), (QStringList{u"/d/0.bmp"_s, u"/d/4.bmp"_s, u"/d/2.bmp"_s, u"/d/画像.bmp"_s}));
        QCOMPARE(selectedRows(), QList<int>{1});
    }

    // What a change did before it failed is shown; the failure goes on to the caller.
    void failedChangeStillShown()
    {
        QVERIFY_THROWS_EXCEPTION(tessera::EReadError, list_->change([](tessera::ImageList& entries) {
            entries.append(entry("/d/5.bmp"));
            throw tessera::EReadError(tessera::Reason::ReadFailed, "ｽﾄﾘｰﾑからの読み込みｴﾗｰ");
        }));
        QCOMPARE(list_->topLevelItemCount(), 6);
        QCOMPARE(list_->entries().count(), std::size_t{6});
        QCOMPARE(list_->topLevelItem(5)->text(0), u"/d/5.bmp"_s);
    }

    // A path longer than its column keeps its file name: the start of the path,
    // "…", the name; a name too long for the column by itself is cut in its middle.
    void elidedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QString deep = u"/home/user/"_s + QString(150, u'd') + u"/画像１.bmp"_s;
        QTest::newRow("fits whole") << u"/d/a.bmp"_s << u"/d/a.bmp"_s << u"/d/a.bmp"_s;
        QTest::newRow("long folder") << deep << u"/home/user/ddd"_s << u"…/画像１.bmp"_s;
        QTest::newRow("long name") << u"/d/"_s + QString(120, u'n') + u"e.bmp"_s << u"nnn"_s << u"ne.bmp"_s;
        QTest::newRow("no folder") << QString(120, u'n') + u"e.bmp"_s << u"nnn"_s << u"ne.bmp"_s;
    }

    void elidedPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QFontMetrics metrics(list_->font());
        const int width = 290;
        const QString shown = tessera::elidePath(path, metrics, width);
        QVERIFY2(shown.startsWith(start), qPrintable(shown));
        QVERIFY2(shown.endsWith(end), qPrintable(shown));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        QCOMPARE(shown == path, metrics.horizontalAdvance(path) <= width);
    }

    // A path cut to fit shows whole as its tooltip; one that fits has none.
    void wholePathAsTooltip()
    {
        const QString deep = u"/home/user/"_s + QString(150, u'd') + u"/画像１.bmp"_s;
        list_->change([&deep](tessera::ImageList& entries) { entries.append(entry(deep.toStdString())); });
        QCOMPARE(tooltipOf(5), deep);
        QCOMPARE(tooltipOf(0), QString());
    }

    // Shift+click without Ctrl replaces the selection with the range from the
    // anchor; Qt's default would keep rows picked earlier with Ctrl.
    void selectionByClicks_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("Ctrl 0 and 2, Shift 3") << QList<int>{0, 2, 3} << QList<int>{none, ctrl, shift}
                                               << QList<int>{2, 3} << 3;
        QTest::newRow("Ctrl+Shift keeps earlier rows") << QList<int>{0, 2, 4} << QList<int>{none, ctrl, ctrl | shift}
                                                       << QList<int>{0, 2, 3, 4} << 4;
        QTest::newRow("click then Shift range") << QList<int>{1, 3} << QList<int>{none, shift} << QList<int>{1, 2, 3}
                                                << 3;
        QTest::newRow("Ctrl on the only selected row") << QList<int>{1, 1} << QList<int>{none, ctrl} << QList<int>{}
                                                       << 1;
    }

    void selectionByClicks()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, modifiers);
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers[i]),
                              centreOf(rows[i]));
        QCOMPARE(selectedRows(), selected);
        QCOMPARE(list_->indexOfTopLevelItem(list_->currentItem()), focused);
    }

    // A click is announced after the list applied it, on a row and on the empty part.
    void clickAfterSelection_data()
    {
        QTest::addColumn<bool>("onRow");
        QTest::newRow("on a row") << true;
        QTest::newRow("on the empty part") << false;
    }

    void clickAfterSelection()
    {
        QFETCH(bool, onRow);
        QList<int> seenSelection;
        connect(list_.get(), &tessera::FileListView::listClicked, this, [&] { seenSelection = selectedRows(); });
        QSignalSpy clicks(list_.get(), &tessera::FileListView::listClicked);
        const QPoint at = onRow ? centreOf(2) : QPoint(20, list_->viewport()->height() - 5);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(seenSelection, onRow ? QList<int>{2} : QList<int>{});
    }

    void rightClickIsNoClick()
    {
        QSignalSpy clicks(list_.get(), &tessera::FileListView::listClicked);
        QTest::mouseClick(list_->viewport(), Qt::RightButton, Qt::NoModifier, centreOf(1));
        QVERIFY(clicks.isEmpty());
    }

    // A double click: a click for its first press, then the double click, and no
    // second click for its release. Sent to the window, which turns the second
    // press into a double click as a real one would.
    void doubleClick()
    {
        QStringList events;
        connect(list_.get(), &tessera::FileListView::listClicked, this, [&] { events << u"click"_s; });
        connect(list_.get(), &tessera::FileListView::listDoubleClicked, this, [&] { events << u"double"_s; });
        QTest::mouseDClick(list_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           list_->viewport()->mapTo(list_.get(), centreOf(3)));
        QCOMPARE(events, (QStringList{u"click"_s, u"double"_s}));
        QCOMPARE(selectedRows(), QList<int>{3});
        events.clear();
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
        QCOMPARE(events, QStringList{u"click"_s});
    }

    // Keys are announced before the list acts on them, with their modifiers.
    void keyBeforeTheList()
    {
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
        int focusedWhenAnnounced = -1;
        int key = 0;
        Qt::KeyboardModifiers mods;
        connect(list_.get(), &tessera::FileListView::keyDown, this, [&](int k, Qt::KeyboardModifiers m) {
            key = k;
            mods = m;
            focusedWhenAnnounced = list_->indexOfTopLevelItem(list_->currentItem());
        });
        QTest::keyClick(list_.get(), Qt::Key_Down);
        QCOMPARE(key, int(Qt::Key_Down));
        QCOMPARE(focusedWhenAnnounced, 1);
        QCOMPARE(list_->indexOfTopLevelItem(list_->currentItem()), 2);
        QTest::keyClick(list_.get(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(key, int(Qt::Key_Delete));
        QCOMPARE(mods, Qt::KeyboardModifiers(Qt::ShiftModifier));
    }

    void selectionVisibleWithoutFocus()
    {
        const QPalette p = list_->palette();
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(p.color(QPalette::Inactive, QPalette::HighlightedText),
                 p.color(QPalette::Active, QPalette::HighlightedText));
    }
};

TESSERA_UI_TEST_MAIN(FileListViewTest)
#include "file_list_view_test.moc"
