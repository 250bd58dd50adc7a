/*
 * Checks how loadPictureScaled picks a reader from a file's name and what it leaves in the
 * caller's Bitmap. The tests write small files into a temporary folder, load them and compare the
 * failure that failureOfCall catches with the expected one. Together they fix an order: the
 * extension is judged first, then the file is opened, then its contents are read.
 */
#include "bitmap/picture_loader.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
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

    // The message repeats what follows the last dot as the name spells it: a.DAT gives DAT,
    // a.bmp.txt gives txt, and a name without a dot or ending in one gives an empty extension.
    const auto unknown = [](const std::string& extension) {
        return testkit::failureOf<EInvalidGraphic>(Reason::UnknownExtension,
                                                   "拡張子 ." + extension + " の画像形式は処理できません");
    };
    // The bytes are a BMP, so these two failures show that the name sent them to the icon or
    // metafile reader.
    const auto icon = testkit::failureOf<EInvalidGraphic>(Reason::NotAnIcon, "ｱｲｺﾝｲﾒｰｼﾞが不正です");
    const auto metafile = testkit::failureOf<EInvalidGraphic>(Reason::NotAMetafile, "ﾒﾀﾌｧｲﾙが不正です");
    const auto read = testkit::kNoFailure;
    const struct {
        const char* name;  // inside the test's folder
        testkit::Failure failure;
    } cases[] = {
        {"OUTPUT.BMP", read},
        {"a.bmp", read},
        {"a.Bmp", read},
        {"画像.bmp", read},
        {"two.dots.bmp", read},
        {"a.DAT", unknown("DAT")},
        {"a.bmp.txt", unknown("txt")},
        {"noextension", unknown("")},
        {"endsindot.", unknown("")},
        {"a.bmpx", unknown("bmpx")},
        {"folder.bmp/picture", unknown("")},
        {"a.ico", icon},
        {"a.ICO", icon},
        {"a.emf", metafile},
        {"a.WMF", metafile},
    };
    testkit::TempDir dir;
    // This dot belongs to a folder, so folder.bmp/picture counts as having no extension; the
    // folder must exist before the loop writes into it.
    std::filesystem::create_directory(dir.file("folder.bmp"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name);
        testkit::writeFile(path, bytes);
        Bitmap previous;
        // 99 differs from the file's width of 2, so the checks below can tell an untouched bitmap
        // from a loaded one.
        previous.width = 99;
        Bitmap bitmap = previous;
        EXPECT_EQ(testkit::failureOfCall([&] { loadPictureScaled(path, 110, 110, bitmap); }), c.failure);
        if (c.failure == read) {
            ASSERT_EQ(bitmap.width, 2);
            EXPECT_EQ(bitmap.row(0)[4 + 2], 0x40);  // the second pixel's red
        } else {
            EXPECT_EQ(bitmap.width, 99);
        }
    }
}

TEST(PictureLoader, ReportsAMissingFileUnderAKnownExtension)
{
    testkit::TempDir dir;
    // A missing icon or metafile gives the open failure, not NotAnIcon or NotAMetafile, which need
    // contents to judge.
    for (const char* name : {"missing.bmp", "missing.ico", "missing.emf"}) {
        SCOPED_TRACE(name);
        const auto path = dir.file(name);
        Bitmap bitmap;
        EXPECT_EQ(testkit::failureOfCall([&] { loadPictureScaled(path, 110, 110, bitmap); }),
                  testkit::failureOf<EFOpenError>(Reason::FileCannotOpen, "ﾌｧｲﾙ " + path + " は開けません"));
    }
    // An unknown extension is refused by name before the file is looked for.
    Bitmap bitmap;
    EXPECT_EQ(testkit::failureOfCall([&] { loadPictureScaled(dir.file("missing.DAT"), 110, 110, bitmap); }).reason,
              Reason::UnknownExtension);
}

TEST(PictureLoader, KeepsThePreviousPictureWhenTheBitmapIsBroken)
{
    testkit::TempDir dir;
    BmpSpec good;
    good.pixels = {1, 2, 3, 0};
    testkit::writeFile(dir.file("good.bmp"), testkit::buildBmp(good));
    BmpSpec bad = good;
    // The plane count is the sole difference from the good file, so nothing else can cause the
    // refusal.
    bad.planes = 2;
    testkit::writeFile(dir.file("bad.bmp"), testkit::buildBmp(bad));

    Bitmap bitmap;
    loadPictureScaled(dir.file("good.bmp"), 110, 110, bitmap);
    EXPECT_EQ(testkit::failureOfCall([&] { loadPictureScaled(dir.file("bad.bmp"), 110, 110, bitmap); }).reason, Reason::PlanesNotOne);
    // These are the good file's pixel bytes: the failed load neither cleared nor replaced them.
    EXPECT_EQ(bitmap.raster, (Raster{1, 2, 3, 0}));
}

}  // namespace
}  // namespace tessera
