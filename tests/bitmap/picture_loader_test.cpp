#include "bitmap/picture_loader.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::BmpSpec;

// Every file here holds the same small 24-bit BMP; only the name decides its fate.
TEST(PictureLoader, ChoosesTheReaderByTheExtension)
{
    BmpSpec recipe;
    recipe.width = 2, recipe.height = 1;
    recipe.pixels = testkit::packRows({{0x102030, 0x405060}}, 24);
    const auto bytes = testkit::buildBmp(recipe);
    // bfSize's low word is 14 + 40 + 8 = 62: above 1, so the icon reader refuses it.
    ASSERT_GT(testkit::le16(bytes, 2), 1);

    const std::string unknown(messages::kUnknownExtension);
    const std::string icon(messages::kInvalidIcon);
    const std::string metafile(messages::kInvalidMetafile);
    const struct {
        const char* name;  // inside the test's folder
        std::string failure;  // empty: read as a bitmap
    } cases[] = {
        {"OUTPUT.BMP", ""},
        {"a.bmp", ""},
        {"a.Bmp", ""},
        {"画像.bmp", ""},
        {"two.dots.bmp", ""},
        {"a.DAT", messages::format(unknown, "DAT")},
        {"a.bmp.txt", messages::format(unknown, "txt")},
        {"noextension", messages::format(unknown, "")},
        {"endsindot.", messages::format(unknown, "")},
        {"a.bmpx", messages::format(unknown, "bmpx")},
        {"folder.bmp/picture", messages::format(unknown, "")},
        {"a.ico", icon},
        {"a.ICO", icon},
        {"a.emf", metafile},
        {"a.WMF", metafile},
    };
    testkit::TempDir dir;
    std::filesystem::create_directory(dir.file("folder.bmp"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name);
        testkit::writeFile(path, bytes);
        Bitmap previous;
        previous.width = 99;
        Bitmap bitmap = previous;
        if (c.failure.empty()) {
            LoadPictureScaled(path, 110, 110, bitmap);
            ASSERT_EQ(bitmap.width, 2);
            EXPECT_EQ(bitmap.row(0)[4 + 2], 0x40);  // the second pixel's red
        } else {
            try {
                LoadPictureScaled(path, 110, 110, bitmap);
                ADD_FAILURE() << "no failure";
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(e.what(), c.failure);
            }
            EXPECT_EQ(bitmap.width, 99);
        }
    }
}

TEST(PictureLoader, ReportsAMissingFileUnderAKnownExtension)
{
    testkit::TempDir dir;
    for (const char* name : {"missing.bmp", "missing.ico", "missing.emf"}) {
        SCOPED_TRACE(name);
        const auto path = dir.file(name);
        Bitmap bitmap;
        try {
            LoadPictureScaled(path, 110, 110, bitmap);
            ADD_FAILURE() << "no failure";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.what(), "ﾌｧｲﾙ " + path + " は開けません");
        }
    }
    // An unknown extension is refused by name before the file is looked for.
    Bitmap bitmap;
    EXPECT_THROW(LoadPictureScaled(dir.file("missing.DAT"), 110, 110, bitmap), EInvalidGraphic);
}

TEST(PictureLoader, KeepsThePreviousPictureWhenTheBitmapIsBroken)
{
    testkit::TempDir dir;
    BmpSpec good;
    good.pixels = {1, 2, 3, 0};
    testkit::writeFile(dir.file("good.bmp"), testkit::buildBmp(good));
    BmpSpec bad = good;
    bad.planes = 2;
    testkit::writeFile(dir.file("bad.bmp"), testkit::buildBmp(bad));

    Bitmap bitmap;
    LoadPictureScaled(dir.file("good.bmp"), 110, 110, bitmap);
    EXPECT_THROW(LoadPictureScaled(dir.file("bad.bmp"), 110, 110, bitmap), EInvalidGraphic);
    EXPECT_EQ(bitmap.raster, (Raster{1, 2, 3, 0}));
}

}  // namespace
}  // namespace tessera
