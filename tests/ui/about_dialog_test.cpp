// The About dialog: its texts and places, how it is drawn, OK as the default,
// Escape doing nothing, and the place kept between showings.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;

// Every test builds its own dialog on the stack, so no place, result or focus carries over from
// one to the next. Those that read pixels, send keys or measure the frame wait for the window to
// be exposed first.
class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs layout() once for each row here, so a wrong widget is reported under its own
    // name.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");  // null: centred on the middle, only the top is fixed
        QTest::addColumn<int>("top");
        QTest::newRow("Label1") << u"Label1"_s << u"Tessera for Win32"_s << QRect() << 16;
        QTest::newRow("Label2") << u"Label2"_s << u"Version 0.1"_s << QRect() << 40;
        QTest::newRow("Label3") << u"Label3"_s << QString() << QRect() << 64;
        QTest::newRow("Label4") << u"Label4"_s << QString() << QRect() << 80;
        QTest::newRow("Label5") << u"Label5"_s << u"バグ及び感想等ございましたら、メールをお願いします。"_s
                                << QRect() << 136;
        QTest::newRow("Label6") << u"Label6"_s << u"このソフトはフリーウェアです。"_s << QRect()
                                << 112;
        QTest::newRow("Image1") << u"Image1"_s << QString() << QRect(8, 8, 32, 32) << 8;
        QTest::newRow("Splitter1") << u"Splitter1"_s << QString() << QRect(15, 97, 263, 3) << 97;
        QTest::newRow("OKBtn") << u"OKBtn"_s << u"OK"_s << QRect(201, 160, 75, 25) << 160;
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        QFETCH(int, top);
        tessera::TdlgVersionInf dialog;
        QCOMPARE(dialog.windowTitle(), u"Tesseraのバージョン情報"_s);
        QCOMPARE(dialog.size(), QSize(293, 195));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        auto* widget = dialog.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->y(), top);
        // A text label's width depends on the font, so only its middle is checked: 293 / 2 gives
        // 146, and a label 100 wide at x = 96 meets it exactly. The one pixel of slack covers odd
        // widths.
        if (!place.isNull())
            QCOMPARE(widget->geometry(), place);
        else
            QVERIFY2(qAbs(widget->x() + widget->width() / 2 - 146) <= 1, "centred on x = 146");
        // Only labels without a picture are measured; a label narrower than its size hint would
        // cut its text.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull())
            QVERIFY2(label->width() >= label->sizeHint().width(), "the whole text fits");
        // Rows with an empty text skip this check. Any row with a text must name a QLabel or a
        // QPushButton, as the second cast is used without a null test.
        if (!text.isEmpty()) {
            if (auto* label = qobject_cast<QLabel*>(widget))
                QCOMPARE(label->text(), text);
            else
                QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), text);
        }
    }

    void productLineFont()
    {
        tessera::TdlgVersionInf dialog;
        // pixelSize() is -1 for a font set in points, so these checks also require sizes given in
        // pixels.
        const QFont font = dialog.Label1->font();
        QCOMPARE(font.pixelSize(), 16);
        QVERIFY(font.bold());
        QCOMPARE(dialog.Label2->font().pixelSize(), 12);
        QVERIFY(!dialog.Label2->font().bold());
    }

    // As drawn: the icon at its place, its see-through letters showing the dialog's
    // face; the groove of three rows, shadow, face and highlight; an OK button with
    // no picture, as the message boxes' buttons have none.
    void drawn()
    {
        tessera::TdlgVersionInf dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shot = dialog.grab().toImage();
        const QPalette palette = dialog.palette();
        const QImage icon = tessera::tesseraIcon();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Only alpha 0 counts as see-through; a pixel with any other alpha must appear in
                // the icon's own colour.
                const QRgb expected = qAlpha(icon.pixel(x, y)) ? icon.pixel(x, y) : palette.color(QPalette::Window).rgb();
                QCOMPARE(shot.pixel(8 + x, 8 + y), expected);
            }
        // Indexed by row: y = 97 is the shadow, 98 the face and 99 the highlight, each from x = 15
        // to 277, the rectangle layout_data() gives for Splitter1.
        const QColor groove[] = {palette.color(QPalette::Dark), palette.color(QPalette::Window),
                                 palette.color(QPalette::Light)};
        for (int row = 0; row < 3; ++row)
            for (int x = 15; x < 15 + 263; ++x)
                QCOMPARE(shot.pixel(x, 97 + row), groove[row].rgb());
        QVERIFY(dialog.OKBtn->icon().isNull());
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape does nothing") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter presses OK") << int(Qt::Key_Enter) << true;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        tessera::TdlgVersionInf dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // -1 is neither Accepted (1) nor Rejected (0), so it survives only if the key did not end
        // the dialog; an Escape that rejected would leave 0.
        dialog.setResult(-1);
        // The key goes to the dialog itself, not to the button, so Enter has to reach OK through
        // the dialog's default button.
        QTest::keyClick(&dialog, Qt::Key(key));
        QCOMPARE(dialog.isVisible(), !closes);
        QCOMPARE(dialog.result(), closes ? int(QDialog::Accepted) : -1);
    }

    void closeButtonCancels()
    {
        tessera::TdlgVersionInf dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Takes the close event's path, as the title bar's button does, rather than a key's.
        dialog.close();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void centredOnceThenKeptWhereMoved()
    {
        // The owner is never shown, and the place is measured against the screen's available area,
        // not against the owner.
        QWidget owner;
        tessera::TdlgVersionInf dialog(&owner);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect area = dialog.screen()->availableGeometry();
        // The frame, title bar included, is centred: within a pixel of rounding.
        const QPoint offCentre = dialog.frameGeometry().center() - area.center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1, qPrintable(u"%1,%2"_s.arg(offCentre.x()).arg(offCentre.y())));

        // Far from the centre, so centring again on the second show would be noticed.
        dialog.move(10, 20);
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.pos(), QPoint(10, 20));
    }
};

TESSERA_UI_TEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
