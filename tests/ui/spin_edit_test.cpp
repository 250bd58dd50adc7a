// seTurn's own rules: how its text reads as a value, how values are written,
// stepping by keys and arrow buttons, typing, and leaving the field.
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ui/spin_edit.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;

// Tests the number field from the inside out: the text parser alone, then reading and writing
// values through SpinEdit, then real key, mouse and focus events on a shown widget. Most tests are
// table driven, with a _data method feeding the method of the same name. Where changes are
// counted, the signal spy is attached after the starting text is in place, so that only the step
// under test is recorded. Tests that send events wait for the window to be exposed first.
class SpinEditTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << u"42"_s << true << 42;
        QTest::newRow("plus sign") << u"+7"_s << true << 7;
        QTest::newRow("negative") << u"-5"_s << true << -5;
        QTest::newRow("leading zeros") << u"007"_s << true << 7;
        QTest::newRow("int max") << u"2147483647"_s << true << 2147483647;
        // The digits 2147483648 do not fit an int, so the literal is made a long long, negated,
        // and only then narrowed to the smallest int.
        QTest::newRow("int min") << u"-2147483648"_s << true << int(-2147483648LL);
        // In the rows that are no number, the 0 is a filler: parse() compares the value only when
        // one is expected.
        QTest::newRow("one past int max") << u"2147483648"_s << false << 0;
        QTest::newRow("many digits") << u"99999999999999999999"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("lone minus") << u"-"_s << false << 0;
        QTest::newRow("fraction") << u"1.5"_s << false << 0;
        QTest::newRow("space") << u" 1"_s << false << 0;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(int, value);
        const auto parsed = tessera::parseInt32(text);
        QCOMPARE(parsed.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*parsed, value);
    }

    // Reading a text that is no number puts the minimum in the field, and that
    // change is announced while the read is still going on.
    void readingRepairs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("changes");
        QTest::newRow("number in range") << u"12"_s << 12 << u"12"_s << 0;
        // With the range 1 to 999, 0 and -3 lie below the minimum yet are read unchanged. Only
        // text that does not parse is replaced, so a half-typed number is not overwritten by a
        // read.
        QTest::newRow("zero stays while typing") << u"0"_s << 0 << u"0"_s << 0;
        QTest::newRow("negative is read as is") << u"-3"_s << -3 << u"-3"_s << 0;
        QTest::newRow("emptied") << QString() << 1 << u"1"_s << 1;
        QTest::newRow("lone sign") << u"+"_s << 1 << u"1"_s << 1;
        QTest::newRow("too many digits") << u"12345678901"_s << 1 << u"1"_s << 1;
    }

    void readingRepairs()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, after);
        QFETCH(int, changes);
        tessera::SpinEdit edit;
        edit.setRange(1, 999);
        edit.setText(text);
        QSignalSpy changed(&edit, &tessera::SpinEdit::changed);
        // Value() has to be called before the text and the count are looked at, because the read
        // itself does the repair. For an emptied field it returns 1, leaves "1" in the text and
        // emits changed once.
        QCOMPARE(edit.Value(), value);
        QCOMPARE(edit.text(), after);
        QCOMPARE(changed.count(), changes);
    }

    void writingLimits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("announced");
        QTest::newRow("in range") << u"1"_s << 5 << u"5"_s << true;
        // What counts for the signal is whether the text differs, not the number passed in: "0"
        // set to 0 becomes "1" and is announced, while "999" set to 5000 is limited to 999 and
        // stays silent.
        QTest::newRow("0 shows 1") << u"0"_s << 0 << u"1"_s << true;
        QTest::newRow("negative shows 1") << u"-8"_s << -8 << u"1"_s << true;
        QTest::newRow("1000 shows 999") << u"1000"_s << 1000 << u"999"_s << true;
        QTest::newRow("same text raises nothing") << u"999"_s << 999 << u"999"_s << false;
        QTest::newRow("limited to the same text raises nothing") << u"999"_s << 5000 << u"999"_s << false;
    }

    void writingLimits()
    {
        QFETCH(QString, before);
        QFETCH(int, set);
        QFETCH(QString, after);
        QFETCH(bool, announced);
        tessera::SpinEdit edit;
        edit.setRange(1, 999);
        edit.setText(before);
        QSignalSpy changed(&edit, &tessera::SpinEdit::changed);
        edit.setValue(set);
        QCOMPARE(edit.text(), after);
        QCOMPARE(changed.isEmpty(), !announced);
    }

    void noLimitWhenMinEqualsMax()
    {
        tessera::SpinEdit edit;
        // Equal ends switch limiting off. If 0 to 0 were taken as a real range, 1234 would be cut
        // down to 0.
        edit.setRange(0, 0);
        edit.setValue(1234);
        QCOMPARE(edit.text(), u"1234"_s);
    }

    void stepping_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("after");
        QTest::newRow("Up key") << u"5"_s << true << false << u"6"_s;
        QTest::newRow("Down key") << u"5"_s << false << false << u"4"_s;
        QTest::newRow("Up key at 999") << u"999"_s << true << false << u"999"_s;
        QTest::newRow("Down key at 1") << u"1"_s << false << false << u"1"_s;
        // The step is limited after it is taken: 0 - 1 gives -1, which is raised to the minimum 1.
        QTest::newRow("Down key from 0") << u"0"_s << false << false << u"1"_s;
        QTest::newRow("up button") << u"5"_s << true << true << u"6"_s;
        QTest::newRow("down button") << u"5"_s << false << true << u"4"_s;
        QTest::newRow("up button at 999") << u"999"_s << true << true << u"999"_s;
        QTest::newRow("down button at 1") << u"1"_s << false << true << u"1"_s;
        // The empty text first reads as the minimum 1, and the step then makes it 2.
        QTest::newRow("up button on an emptied field") << QString() << true << true << u"2"_s;
    }

    void stepping()
    {
        QFETCH(QString, before);
        QFETCH(bool, up);
        QFETCH(bool, byButton);
        QFETCH(QString, after);
        tessera::SpinEdit edit;
        edit.setRange(1, 999);
        edit.resize(49, 21);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setText(before);
        // A mouse click without a position lands in the middle of the arrow button, so this path
        // also depends on the arrows being laid out within the field.
        if (byButton)
            QTest::mouseClick(up ? edit.upButton() : edit.downButton(), Qt::LeftButton);
        else
            QTest::keyClick(&edit, up ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(edit.text(), after);
    }

    void arrowsInsideTheRightEnd()
    {
        tessera::SpinEdit edit;
        edit.resize(49, 21);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        for (QToolButton* arrow : {edit.upButton(), edit.downButton()}) {
            QCOMPARE(arrow->width(), 15);
            QVERIFY(edit.rect().contains(arrow->geometry()));
            // QRect::right() is the last column inside the rectangle. At width 49 the last column
            // of the field is 48, and the arrow must end at column 45 or later.
            QVERIFY(arrow->geometry().right() >= edit.width() - 4);
            // Without a focus policy, clicking an arrow leaves the keyboard focus where it was, so
            // the field is not left by stepping.
            QCOMPARE(arrow->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(edit.upButton()->geometry().bottom() < edit.downButton()->geometry().top());
    }

    void typingFilter()
    {
        tessera::SpinEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.clear();
        QTest::keyClicks(&edit, u"1a2 -x3"_s);
        // The filter judges single characters, not the whole text: letters and the space are
        // dropped, while a minus passes even between digits.
        QCOMPARE(edit.text(), u"12-3"_s);
    }

    // Leaving the field turns a 0 into 1, with one more change; other texts stay.
    void leavingTheField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("0 becomes 1") << u"0"_s << u"1"_s;
        QTest::newRow("00 becomes 1") << u"00"_s << u"1"_s;
        QTest::newRow("in range stays") << u"7"_s << u"7"_s;
    }

    void leavingTheField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QWidget host;
        auto* edit = new tessera::SpinEdit(&host);
        edit->setRange(1, 999);
        // A second widget gives the focus somewhere to go. The host is the parent of both and
        // deletes them when it goes out of scope.
        auto* other = new QLineEdit(&host);
        other->move(0, 30);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        // A widget gets keyboard focus only in an active window, so setFocus() has to wait for
        // this.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->clear();
        QTest::keyClicks(edit, typed);
        // The typed 0 must still be there at this point, which shows that the correction comes
        // from leaving the field and not from typing.
        QCOMPARE(edit->text(), typed);
        QSignalSpy changed(edit, &tessera::SpinEdit::changed);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(edit->text(), after);
        // "00" turning into "1" must be announced exactly once, and "7" staying "7" not at all.
        QCOMPARE(changed.count(), typed == after ? 0 : 1);
    }
};

TESSERA_UI_TEST_MAIN(SpinEditTest)
#include "spin_edit_test.moc"
