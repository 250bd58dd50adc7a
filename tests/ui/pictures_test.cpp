// The pictures drawn for the program: the seven button pictures with their
// disabled variants, and the icon.
#include <QPushButton>
#include <QTest>

#include "app/app_icon.h"
#include "ui/button_pictures.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using tessera::ButtonPicture;

// Checks the drawn pictures pixel by pixel, first as plain images and then as the main window
// shows them. Each row of buttons_data drives one run of buttons(): the normal and disabled images
// are checked on their own, and then serve as the expected result for the icon of the button with
// that object name. The icon is sampled at single points listed in icon_data. The metatype
// declaration lets ButtonPicture travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(ButtonPicture)

namespace {

const QRgb kDarkGrey = qRgb(128, 128, 128);
const QRgb kWhite = qRgb(255, 255, 255);

// The ratio of 1.0 keeps the result at 16 by 16 pixels on a scaled screen too. QImage comparison
// also takes the pixel format into account, so the conversion gives both sides the same one.
QImage pixmapOf(const QIcon& icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The match is exact and includes alpha: colours made with qRgb have alpha 255, so a see-through
// pixel never counts as a hit.
bool hasColour(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<ButtonPicture>("picture");
        QTest::addColumn<QRgb>("signature");  // a colour the subject is known by
        QTest::newRow("bbFileSelect folder") << u"bbFileSelect"_s << ButtonPicture::FileSelect << qRgb(255, 255, 0);
        QTest::newRow("bbDelete scissors") << u"bbDelete"_s << ButtonPicture::Delete << qRgb(0, 0, 255);
        QTest::newRow("bbClear bin") << u"bbClear"_s << ButtonPicture::Clear << qRgb(192, 192, 192);
        QTest::newRow("bbUp arrow") << u"bbUp"_s << ButtonPicture::Up << qRgb(255, 0, 0);
        QTest::newRow("bbDown arrow") << u"bbDown"_s << ButtonPicture::Down << qRgb(255, 0, 0);
        QTest::newRow("btSaveFile floppy") << u"btSaveFile"_s << ButtonPicture::SaveFile << qRgb(255, 0, 0);
        QTest::newRow("bbRun start button") << u"bbRun"_s << ButtonPicture::Run << qRgb(0, 255, 255);
    }

    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(ButtonPicture, picture);
        QFETCH(QRgb, signature);
        const QImage normal = tessera::normalPicture(picture);
        const QImage disabled = tessera::disabledPicture(picture);
        QCOMPARE(normal.size(), QSize(16, 16));
        QCOMPARE(disabled.size(), QSize(16, 16));
        // The button face shows through the bottom-left corner, as through all the background.
        QCOMPARE(qAlpha(normal.pixel(0, 15)), 0);
        QCOMPARE(qAlpha(disabled.pixel(0, 15)), 0);
        QVERIFY(hasColour(normal, signature));
        // The disabled variant is the embossed outline: dark grey with white beside it, nothing else.
        QVERIFY(hasColour(disabled, kDarkGrey));
        QVERIFY(hasColour(disabled, kWhite));
        // The size checks above return from the test on failure, so the fixed bound of 16 stays
        // inside the image here.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb c = disabled.pixel(x, y);
                QVERIFY(qAlpha(c) == 0 || c == kDarkGrey || c == kWhite);
                // White must lie one pixel right of and below dark grey: white at (5, 9) needs
                // grey at (4, 8). White in row 0 or column 0 has no such neighbour and fails.
                if (c == kWhite)
                    QCOMPARE(disabled.pixel(x - 1, y - 1), kDarkGrey);
            }
        }

        tessera::TfrmMain window;
        auto* widget = window.findChild<QPushButton*>(button);
        QVERIFY(widget);
        QVERIFY(widget->text().isEmpty());
        QCOMPARE(widget->iconSize(), QSize(16, 16));
        QCOMPARE(pixmapOf(widget->icon(), QIcon::Normal), normal);
        QCOMPARE(pixmapOf(widget->icon(), QIcon::Disabled), disabled);
    }

    void downIsUpMirrored()
    {
        // Only the vertical flag is set, so row y of Up must equal row 15 - y of Down, with
        // columns unchanged.
        QCOMPARE(tessera::normalPicture(ButtonPicture::Down),
                 tessera::normalPicture(ButtonPicture::Up).mirrored(false, true));
    }

    void icon_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRgb>("colour");
        // These two differ in alpha alone, 255 against 0, so the comparison in icon() has to be on
        // the full ARGB value to tell outline from see-through.
        const QRgb black = qRgb(0, 0, 0), clear = qRgba(0, 0, 0, 0);
        QTest::newRow("upper band, red block") << QPoint(6, 1) << qRgb(255, 0, 0);
        QTest::newRow("upper band, aqua block") << QPoint(14, 1) << qRgb(0, 255, 255);
        QTest::newRow("upper band, yellow block") << QPoint(22, 1) << qRgb(255, 255, 0);
        QTest::newRow("upper band, lime block") << QPoint(30, 1) << qRgb(0, 255, 0);
        QTest::newRow("black between blocks") << QPoint(7, 1) << black;
        QTest::newRow("see-through bar of the T") << QPoint(2, 3) << clear;
        QTest::newRow("outline above the T") << QPoint(2, 2) << black;
        QTest::newRow("lower band, red block") << QPoint(6, 22) << qRgb(255, 0, 0);
        QTest::newRow("lower band, lime block") << QPoint(30, 30) << qRgb(0, 255, 0);
        QTest::newRow("fuchsia arrow shaft") << QPoint(15, 12) << qRgb(255, 0, 255);
        QTest::newRow("fuchsia arrow tip") << QPoint(16, 18) << qRgb(255, 0, 255);
        QTest::newRow("black square around") << QPoint(0, 16) << black;
    }

    void icon()
    {
        QFETCH(QPoint, at);
        QFETCH(QRgb, colour);
        const QImage image = tessera::tesseraIcon();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(image.pixel(at), colour);
    }
};

TESSERA_UI_TEST_MAIN(PicturesTest)
#include "pictures_test.moc"
