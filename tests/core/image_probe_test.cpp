/*
 * Checks that the texts probed from a bitmap file match what loading the whole file gives,
 * including how it fails, and that AddImageFile appends one row for a readable file and none for a
 * refused one. The first test walks the corpus under TESSERA_CORPUS_DIR; the others build their
 * files in a temporary folder. Failures are caught by failureOfCall and compared as values, so
 * type, reason and message all count.
 */
#include "core/image_probe.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"
#include "core/depth_label.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::BmpSpec;
using testkit::failureOf;
using testkit::failureOfCall;

// The probe reads only the headers; on every file of the public suite it must say
// exactly what reading the whole file says.
TEST(ImageProbe, AgreesWithTheFullReaderOnEveryCorpusFile)
{
    for (const char* folder : {"g", "q", "b", "x"}) {
        for (const auto& e : std::filesystem::directory_iterator(std::string(TESSERA_CORPUS_DIR) + "/" + folder)) {
            const auto path = e.path().string();
            SCOPED_TRACE(path);
            // Both strings stay empty when their call throws, so for a file that both sides refuse
            // the second comparison holds and the failures decide.
            std::string probed, read;
            const auto probeFailure = failureOfCall([&] {
                const auto entry = probeImageEntry(path);
                probed = entry.width + " " + entry.height + " " + entry.depth;
            });
            const auto readFailure = failureOfCall([&] {
                Bitmap bitmap;
                LoadBitmapFile(path, bitmap);
                read = std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + " " +
                       depthLabel(bitmap.pixelFormat);
            });
            EXPECT_EQ(probeFailure, readFailure);
            EXPECT_EQ(probed, read);
        }
    }
}

TEST(ImageProbe, AppendsTheTextsTheListShows)
{
    testkit::TempDir dir;
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        testkit::writeFile(dir.file(name), bytes);
        return dir.file(name);
    };
    BmpSpec vga;
    // A negative height means the rows are stored top-down; the list still has to show 480.
    vga.width = 640, vga.height = -480, vga.bitCount = 8, vga.table.resize(256);
    BmpSpec rle = vga;
    // Run-length data must be stored bottom-up, hence the positive height. The two bytes are just
    // the end-of-bitmap code, so no pixel is stored, yet the size comes from the header, and the
    // depth reads Device although the header says 8 bits.
    rle.height = 480, rle.compression = BI_RLE8, rle.pixels = {0, 1};
    BmpSpec mono;
    mono.bitCount = 1, mono.table.resize(2);
    const struct {
        std::string path;
        ImageEntry entry;
    } cases[] = {
        {write("vga.bmp", testkit::buildBmp(vga)), {"", "640", "480", " 8bit"}},
        {write("rle.bmp", testkit::buildBmp(rle)), {"", "640", "480", "Device"}},
        {write("mono.dat", testkit::buildBmp(mono)), {"", "1", "1", " 1bit"}},
        {write("empty.bmp", {}), {"", "0", "0", "Device"}},
    };
    ImageList list;
    for (const auto& c : cases) {
        AddImageFile(list, c.path);
        auto expected = c.entry;
        // The path is filled in here because the temporary folder's name is not known when the
        // table is written.
        expected.path = c.path;
        EXPECT_EQ(list.entry(list.count() - 1), expected);
    }
    // The same file again gives a second, identical row.
    AddImageFile(list, cases[0].path);
    ASSERT_EQ(list.count(), std::size(cases) + 1);
    EXPECT_EQ(list.entry(list.count() - 1), list.entry(0));
}

// A good file goes in first, so the test also shows that a refusal leaves the rows already listed
// unchanged.
TEST(ImageProbe, AppendsNothingWhenTheFileIsRefused)
{
    testkit::TempDir dir;
    const auto good = dir.file("good.bmp");
    testkit::writeFile(good, testkit::buildBmp(BmpSpec{}));
    const auto text = dir.file("notes.bmp");
    const std::string words = "This is not a bitmap.\n";
    testkit::writeFile(text, {words.begin(), words.end()});
    const auto missing = dir.file("missing.bmp");

    ImageList list;
    AddImageFile(list, good);
    const auto before = list.entry(0);
    // These are the raw messages, without the closing period that failureText adds for display.
    EXPECT_EQ(failureOfCall([&] { AddImageFile(list, text); }),
              failureOf<EInvalidGraphic>(Reason::BadSignature, "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です"));
    EXPECT_EQ(failureOfCall([&] { AddImageFile(list, missing); }),
              failureOf<EFOpenError>(Reason::FileCannotOpen, "ﾌｧｲﾙ " + missing + " は開けません"));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.entry(0), before);
}

}  // namespace
}  // namespace tessera
