// The public BMP test suite, file by file: the good files read with their true size
// and depth, every file is either read or refused with the reader's message, and the
// pixels agree with an independent reader (Pillow).
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"
#include "tests/bitmap/row_reader_agreement.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

const std::string kCorpus = TESSERA_CORPUS_DIR;

struct Expected {
    std::int32_t width;
    std::int32_t height;
    PixelFormat format;
};

// Every file of g/, as the suite describes it.
const std::map<std::string, Expected> kGood = {
    {"pal1.bmp", {127, 64, PixelFormat::Bit1}},
    {"pal1bg.bmp", {127, 64, PixelFormat::Bit1}},
    {"pal1wb.bmp", {127, 64, PixelFormat::Bit1}},
    {"pal4.bmp", {127, 64, PixelFormat::Bit4}},
    {"pal4gs.bmp", {127, 64, PixelFormat::Bit4}},
    {"pal4rle.bmp", {127, 64, PixelFormat::Device}},
    {"pal8-0.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8gs.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8nonsquare.bmp", {127, 32, PixelFormat::Bit8}},
    {"pal8os2.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8rle.bmp", {127, 64, PixelFormat::Device}},
    {"pal8topdown.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8v4.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8v5.bmp", {127, 64, PixelFormat::Bit8}},
    {"pal8w124.bmp", {124, 61, PixelFormat::Bit8}},
    {"pal8w125.bmp", {125, 62, PixelFormat::Bit8}},
    {"pal8w126.bmp", {126, 63, PixelFormat::Bit8}},
    {"rgb16-565.bmp", {127, 64, PixelFormat::Bit16}},
    {"rgb16-565pal.bmp", {127, 64, PixelFormat::Bit16}},
    {"rgb16.bmp", {127, 64, PixelFormat::Bit15}},
    // Masks 0x7C00, 0x03E0, 0x001F: the green mask is not 0x07E0.
    {"rgb16bfdef.bmp", {127, 64, PixelFormat::Custom}},
    {"rgb24.bmp", {127, 64, PixelFormat::Bit24}},
    {"rgb24pal.bmp", {127, 64, PixelFormat::Bit24}},
    {"rgb32.bmp", {127, 64, PixelFormat::Bit32}},
    {"rgb32bf.bmp", {127, 64, PixelFormat::Custom}},
    {"rgb32bfdef.bmp", {127, 64, PixelFormat::Custom}},
};

// The files the reader refuses, all because no raster can be made of their header, each
// with the rule it breaks.
const std::map<std::string, std::pair<Reason, std::string>> kRefused = {
    {"b/badbitcount.bmp", {Reason::BadDepthCompression, "30000 bits per pixel"}},
    {"b/badpalettesize.bmp", {Reason::TooManyTableEntries, "a table of 305402420 entries"}},
    {"b/badplanes.bmp", {Reason::PlanesNotOne, "planes 30000"}},
    {"b/badwidth.bmp", {Reason::BadSize, "negative width"}},
    {"b/reallybig.bmp", {Reason::RasterTooLarge, "3000000 × 2000000 at 24 bits"}},
    {"b/rletopdown.bmp", {Reason::BadDepthCompression, "run-length rows stored top-down"}},
    {"q/pal1huffmsb.bmp", {Reason::BadDepthCompression, "Huffman-coded 1 bit (compression 3 at 1 bit)"}},
    {"q/pal2.bmp", {Reason::BadDepthCompression, "2 bits per pixel"}},
    {"q/pal2color.bmp", {Reason::BadDepthCompression, "2 bits per pixel"}},
    {"q/pal8os2v2-16.bmp", {Reason::HeaderTooSmall, "16-byte header"}},
    {"q/pal8oversizepal.bmp", {Reason::TooManyTableEntries, "a table of 300 entries"}},
    {"q/rgb24jpeg.bmp", {Reason::BadDepthCompression, "JPEG data"}},
    {"q/rgb24largepal.bmp", {Reason::TooManyTableEntries, "a table of 300 entries"}},
    {"q/rgb24png.bmp", {Reason::BadDepthCompression, "PNG data"}},
    {"q/rgb24rle24.bmp", {Reason::BadDepthCompression, "run-length 24 bits"}},
    {"q/rgba32abf.bmp", {Reason::BadDepthCompression, "alpha bit fields (compression 6)"}},
    {"q/rgba64.bmp", {Reason::BadDepthCompression, "64 bits per pixel"}},
    {"x/ba-bm.bmp", {Reason::BadSignature, "an OS/2 bitmap array, type BA"}},
};

// Where Pillow cannot be asked about a file itself, it is asked about the file the
// suite stores the same picture in: Pillow refuses the masks of rgb32bf, and it
// misreads the literal runs of 4-bit run-length data (every other pixel comes out 0).
testkit::WitnessImage witnessFor(const std::string& name)
{
    static const std::map<std::string, std::string> kSamePicture = {
        {"g/rgb32bf.bmp", "g/rgb32.bmp"},
        {"g/pal4rle.bmp", "g/pal4.bmp"},
    };
    const auto other = kSamePicture.find(name);
    return testkit::readWithPillow(kCorpus + "/" + (other == kSamePicture.end() ? name : other->second));
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(kCorpus + "/" + folder))
        if (e.path().extension() == ".bmp")
            names.push_back(folder + "/" + e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Corpus, ReadsEveryGoodFileWithItsSizeAndDepth)
{
    std::vector<std::string> listed;
    for (const auto& [name, expected] : kGood)
        listed.push_back("g/" + name);
    EXPECT_EQ(filesIn("g"), listed) << "a file of g/ without its expected size and depth";

    for (const auto& [name, expected] : kGood) {
        SCOPED_TRACE(name);
        const auto path = kCorpus + "/g/" + name;
        Bitmap bitmap;
        LoadBitmapFile(path, bitmap);
        EXPECT_EQ(bitmap.width, expected.width);
        EXPECT_EQ(bitmap.height, expected.height);
        EXPECT_EQ(bitmap.pixelFormat, expected.format);
        const auto witness = witnessFor("g/" + name);
        ASSERT_TRUE(witness.ok) << witness.error;
        EXPECT_EQ(witness.width, bitmap.width);
        EXPECT_EQ(witness.height, bitmap.height);
    }
}

// Runs every file of every folder: it must be read or refused with the reader's
// message, never crash (the sanitizer build watches the reads).
TEST(Corpus, ReadsOrRefusesEveryFile)
{
    for (const char* folder : {"g", "q", "b", "x"}) {
        for (const auto& name : filesIn(folder)) {
            SCOPED_TRACE(name);
            Bitmap bitmap;
            const auto refusal = kRefused.find(name);
            if (refusal == kRefused.end()) {
                EXPECT_NO_THROW(LoadBitmapFile(kCorpus + "/" + name, bitmap));
                EXPECT_EQ(bitmap.raster.size(), bitmap.rowBytes * static_cast<std::size_t>(bitmap.height));
                continue;
            }
            const auto& [reason, why] = refusal->second;
            SCOPED_TRACE(why);
            EXPECT_EQ(testkit::failureOfCall([&] { LoadBitmapFile(kCorpus + "/" + name, bitmap); }),
                      testkit::failureOf<EInvalidGraphic>(reason, std::string(messages::kInvalidBitmap)));
        }
    }
}

// Pixel by pixel against Pillow: the good files (top-down and run-length ones among
// them) and questionable ones with unusual headers (a 64-byte header, a linked
// colour profile). Files with run-length deltas are left out: what skipped pixels
// show is each reader's own choice (black here).
TEST(Corpus, PixelsAgreeWithAnIndependentReader)
{
    std::vector<std::string> files = filesIn("g");
    for (const char* extra : {"q/rgb24lprof.bmp", "q/pal8os2v2.bmp"})
        files.push_back(extra);
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        const auto path = kCorpus + "/" + name;
        Bitmap bitmap;
        LoadBitmapFile(path, bitmap);
        const auto witness = witnessFor(name);
        ASSERT_TRUE(witness.ok) << witness.error;
        EXPECT_TRUE(testkit::samePixels(testkit::witnessColours(witness), testkit::shownColours(bitmap)));
    }
}

// The row reader, in every access order, against the whole-file reader: the same
// failure for the refused files, the same pixels for the others.
TEST(Corpus, RowReaderAgreesWithTheWholeFileReader)
{
    for (const char* folder : {"g", "q", "b", "x"}) {
        for (const auto& name : filesIn(folder)) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(rowReaderAgreesWithFullRead(kCorpus + "/" + name));
        }
    }
}

}  // namespace
}  // namespace tessera
