// The preview's picture: files of every kind that fit the frame come out pixel for
// pixel; a larger picture looks as it did when it was read whole and stretched into
// the frame, without ever being whole in memory, so a join of a picture too large
// for the memory at hand still ends in success.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>


#include <cstdio>
#include <fstream>
#include <string>

#include "tests/testkit/address_limit.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui/bitmap_image.h"
#include "ui/main_window.h"
#include "ui/spin_edit.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using namespace tessera::testkit;

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

const QSize kFrame(110, 110);

// 3 x 2 pixels as the picture shows them, top row first.
const QRgb kTop[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
const QRgb kBottom[3] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 64, 32)};

std::vector<std::uint8_t> trueColour(unsigned bitCount, bool topDown)
{
    std::vector<std::vector<std::uint32_t>> rows{
        {kBottom[0] & 0xFFFFFF, kBottom[1] & 0xFFFFFF, kBottom[2] & 0xFFFFFF},
        {kTop[0] & 0xFFFFFF, kTop[1] & 0xFFFFFF, kTop[2] & 0xFFFFFF}};
    if (topDown)
        std::swap(rows[0], rows[1]);
    BmpSpec recipe;
    recipe.width = 3;
    recipe.height = topDown ? -2 : 2;
    recipe.bitCount = static_cast<std::uint16_t>(bitCount);
    recipe.pixels = packRows(rows, bitCount);
    return buildBmp(recipe);
}

std::vector<std::uint8_t> indexed(unsigned bitCount)
{
    BmpSpec recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.bitCount = static_cast<std::uint16_t>(bitCount);
    const unsigned entries = bitCount == 1 ? 2 : 16;
    if (bitCount == 8)
        recipe.clrUsed = entries;  // a short table has to be announced
    for (unsigned i = 0; i < entries; ++i)
        recipe.table.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                              static_cast<std::uint8_t>(i * 8), 0});
    // Bottom row first: indices 0 1 0 / 1 0 1.
    recipe.pixels = packRows({{0, 1, 0}, {1, 0, 1}}, bitCount);
    return buildBmp(recipe);
}

QRgb tableColour(unsigned i)
{
    return qRgb(static_cast<int>(i * 8), static_cast<int>(255 - i * 16), static_cast<int>(i * 16));
}

// A picture with gradients across and down, and a few hard-edged blocks, written as a
// 24-bit BMP; returned as Qt holds it, to stand for the whole picture read at once.
QImage writePicture(const std::string& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<std::vector<std::uint32_t>> rows;  // bottom row first
    for (int y = height - 1; y >= 0; --y) {
        auto& row = rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            const bool block = (x * 5 / width + y * 4 / height) % 3 == 0;
            const QRgb colour = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                                     block ? 200 : 40);
            image.setPixel(x, y, colour);
            row.push_back(colour & 0xFFFFFF);
        }
    }
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = packRows(rows, 24);
    writeFile(path, buildBmp(recipe));
    return image;
}

// What the preview shows of an image: the label stretches it over its frame, smoothly.
QImage stretched(const QImage& image, QSize frame)
{
    return image.scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QString hex(QRgb colour)
{
    return u"%1"_s.arg(colour & 0xFFFFFF, 6, 16, QChar(u'0'));
}

// The largest difference in any channel of any pixel, and where it is.
QString largestDifference(const QImage& a, const QImage& b, int* largest)
{
    *largest = 0;
    QString where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > *largest) {
                *largest = d;
                where = u"%1 at (%2, %3): %4 against %5"_s.arg(d).arg(x).arg(y).arg(hex(p), hex(q));
            }
        }
    return where;
}

}  // namespace

class BitmapImageTest : public QObject {
    Q_OBJECT

private slots:
    void pixels_data()
    {
        QTest::addColumn<std::vector<std::uint8_t>>("file");
        QTest::addColumn<QList<QRgb>>("expected");  // six pixels, top row first
        const QList<QRgb> colours{kTop[0], kTop[1], kTop[2], kBottom[0], kBottom[1], kBottom[2]};
        QTest::newRow("24 bits, bottom-up") << trueColour(24, false) << colours;
        QTest::newRow("24 bits, top-down") << trueColour(24, true) << colours;
        QTest::newRow("32 bits") << trueColour(32, false) << colours;
        const QList<QRgb> fromTable{tableColour(1), tableColour(0), tableColour(1),
                                    tableColour(0), tableColour(1), tableColour(0)};
        QTest::newRow("1 bit with a table") << indexed(1) << fromTable;
        QTest::newRow("4 bits with a table") << indexed(4) << fromTable;
        QTest::newRow("8 bits with a table") << indexed(8) << fromTable;
    }

    void pixels()
    {
        QFETCH(std::vector<std::uint8_t>, file);
        QFETCH(QList<QRgb>, expected);
        TempDir dir;
        const std::string path = dir.file("picture.bmp");
        writeFile(path, file);
        QImage image;
        try {
            image = tessera::loadPreviewImage(path, kFrame);
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
        QCOMPARE(image.size(), QSize(3, 2));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(image.pixel(i % 3, i / 3), expected[i]);
    }

    void emptyFileGivesNullImage()
    {
        TempDir dir;
        const std::string path = dir.file("empty.bmp");
        writeFile(path, {});
        QVERIFY(tessera::loadPreviewImage(path, kFrame).isNull());
    }

    // Against the whole picture stretched into the frame, as the preview showed it when
    // it read the whole: identical while the picture fits the frame, and within a few
    // a level or two where two smoothing filters shrink it differently.
    void looksAsTheWholePictureStretched_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("smaller than the frame") << QSize(37, 23) << kFrame << 0;
        QTest::newRow("as large as the frame") << QSize(110, 110) << kFrame << 0;
        QTest::newRow("larger on both sides") << QSize(1200, 900) << kFrame << 2;
        QTest::newRow("wider only") << QSize(2000, 40) << kFrame << 2;
        QTest::newRow("taller only") << QSize(40, 2000) << kFrame << 2;
        QTest::newRow("a frame of twice the pixels") << QSize(1200, 900) << kFrame * 2 << 2;
    }

    void looksAsTheWholePictureStretched()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, frame);
        QFETCH(int, tolerance);
        TempDir dir;
        const std::string path = dir.file("picture.bmp");
        const QImage whole = writePicture(path, picture.width(), picture.height());
        const QImage preview = tessera::loadPreviewImage(path, frame);
        QCOMPARE(preview.size(), picture.boundedTo(frame));
        int largest = 0;
        const QString where = largestDifference(stretched(preview, frame), stretched(whole, frame), &largest);
        QVERIFY2(largest <= tolerance, qPrintable(where));
    }

    // The join's output would not fit the memory left to the window (a limit on its
    // address space, as on a small machine): the join fits and succeeds, and so must
    // its preview, so the join ends with the success box and the picture in the frame.
    void joinOfAPictureLargerThanMemoryEndsInSuccess()
    {
        tessera::testing::OpenWindows open;
        QVERIFY(open.open(tessera::IDOK));
        tessera::TfrmMain* w = open.w;
        TempDir dir;
        // One 1024 x 1024 tile listed 16 times, as a column at 32 bits: a 64 MiB picture,
        // the join holding one tile row of it at a time.
        const std::string tile = dir.file("tile.bmp");
        BmpSpec recipe;
        recipe.width = 1024, recipe.height = 1024;
        recipe.pixels = packRows(std::vector(1024, std::vector<std::uint32_t>(1024, 0x336699)), 24);
        writeFile(tile, buildBmp(recipe));
        w->dialogs.openFiles = [&] { return QStringList(16, QString::fromStdString(tile)); };
        QTest::mouseClick(w->bbFileSelect, Qt::LeftButton);
        QTest::mouseClick(w->cbTurn, Qt::LeftButton);
        w->cbPalleat->setCurrentIndex(0);  // ３２ｂｉｔ
        w->edFileSave->setText(QString::fromStdString(dir.file("joined.bmp")));

        const auto [report, death] = underAddressLimit(std::uint64_t{40} << 20, [&] {
            // The forked child has none of the painter's helper threads, and would
            // wait for them for ever when the window paints itself during the join.
            w->setUpdatesEnabled(false);
            QTest::mouseClick(w->bbRun, Qt::LeftButton);
            std::string boxes;
            for (const auto& box : open.boxes)
                boxes += box.text + "|";
            const QImage shown = w->imView->pixmap().toImage();
            const QString picture = u"%1x%2 %3"_s.arg(shown.width()).arg(shown.height()).arg(
                shown.isNull() ? u"-"_s : hex(shown.pixel(55, 55)));
            return boxes + picture.toStdString();
        });
        QVERIFY2(report == "結合処理が正常に終了しました|110x110 336699" && death.empty(), (report + death).c_str());
        open.close();
    }
};

TESSERA_UI_TEST_MAIN(BitmapImageTest)
#include "bitmap_image_test.moc"
