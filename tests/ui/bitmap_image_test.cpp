// The preview's conversion: bitmap files of every kind, read by the program's
// reader, come out as the same pixels, top row first.
#include <QTest>

#include "bitmap/picture_loader.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"
#include "ui/bitmap_image.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using namespace tessera::testkit;

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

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
        tessera::Bitmap bitmap;
        try {
            tessera::LoadPicture(path, bitmap);
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
        const QImage image = tessera::toQImage(bitmap);
        QCOMPARE(image.size(), QSize(3, 2));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(image.pixel(i % 3, i / 3), expected[i]);
    }

    void noRasterGivesNullImage()
    {
        QVERIFY(tessera::toQImage(tessera::Bitmap{}).isNull());
    }
};

TESSERA_UI_TEST_MAIN(BitmapImageTest)
#include "bitmap_image_test.moc"
