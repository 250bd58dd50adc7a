// The list view's events and selection rules the handlers rely on.
#include <QSignalSpy>
#include <QTest>

#include "ui/file_list_view.h"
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

private slots:
    void init()
    {
        list_ = std::make_unique<tessera::FileListView>();
        list_->setColumnCount(4);
        list_->resize(505, 161);
        for (int i = 0; i < 5; ++i)
            list_->addTopLevelItem(new QTreeWidgetItem(QStringList{u"/d/%1.bmp"_s.arg(i), u"10"_s, u"10"_s, u"24bit"_s}));
        list_->show();
        QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
    }

    void cleanup() { list_.reset(); }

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
