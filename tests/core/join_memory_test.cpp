// The join's memory follows the files, not what their headers claim: the headers near
// every limit are joined in a child process whose address space may grow by no more
// than 64 MiB.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bmp_writer.h"
#include "bitmap/output_bitmap.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "tests/testkit/address_limit.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/limit_headers.h"
#include "tests/testkit/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSERA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSERA_SANITIZED 1
#endif
#endif

namespace tessera {
namespace {

using namespace testkit;

constexpr std::uint64_t kCeiling = std::uint64_t{64} << 20;

// Outputs up to this many pixels are made (at 1 bit, 32 MiB); larger ones are asked
// for at 32 bits, where they pass a BMP's 4 GiB and are refused.
constexpr std::uint64_t kSmallOutputPixels = std::uint64_t{1} << 28;

// Runs `join` in a child process whose address space may grow by at most kCeiling,
// and returns what it raised, or how the child died.
Failure failureUnderCeiling(const std::function<void()>& join)
{
    const auto [report, death] = underAddressLimit(kCeiling, [&] {
        Failure failure{std::nullopt, "no ceiling", ""};
        try {
            failure = failureOfCall(join);
        } catch (const std::exception& e) {
            failure = {std::nullopt, "std::exception", e.what()};
        }
        const int reason = failure.reason ? static_cast<int>(*failure.reason) : -1;
        return std::to_string(reason) + '\n' + failure.type + '\n' + failure.message;
    });
    if (report == "no limit")
        return {std::nullopt, "no ceiling", ""};
    const auto first = report.find('\n');
    const auto second = first == std::string::npos ? first : report.find('\n', first + 1);
    if (!death.empty() || second == std::string::npos)
        return {std::nullopt, "the child died", death};
    const int reason = std::stoi(report.substr(0, first));
    return {reason < 0 ? std::nullopt : std::optional(static_cast<Reason>(reason)),
            report.substr(first + 1, second - first - 1), report.substr(second + 1)};
}

class Silent : public JoinHost {
public:
    int messageBox(const std::string&, const std::string&, int) override { return IDYES; }
    void showPreview(const std::string&) override {}
};

struct Joining {
    std::size_t copies;
    PixelFormat format;
    PaletteChoice palette = PaletteChoice::Fixed;
    bool dither = false;
};

// Joins `copies` of `input` in a row under the ceiling. A file the reader refuses is
// listed as it might have been before it changed, as a 4 x 4 picture.
Failure joinUnderCeiling(const std::string& input, bool listable, const Joining& joining, const std::string& output)
{
    return failureUnderCeiling([&] {
        ImageList list;
        for (std::size_t i = 0; i < joining.copies; ++i) {
            if (listable)
                AddImageFile(list, input);
            else
                list.append({input, "4", "4", "24bit"});
        }
        LayoutFields fields;
        RefreshState(list, {}, fields);
        Silent host;
        JoinRequest request{list, {}, fields, joining.format, output};
        request.palette = joining.palette;
        request.dither = joining.dither;
        JoinImages(request, host);
    });
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code absent;
    return std::filesystem::file_size(path, absent);
}

// The size of the file a join of `joining` writes.
std::uint64_t joinedSize(const BitmapHeader& picture, const Joining& joining)
{
    Bitmap shape;
    setPixelFormat(shape, joining.format);
    shape.width = picture.width * static_cast<std::int32_t>(joining.copies);
    shape.height = picture.height;
    return bitmapFileSize(shape);
}

TEST(JoinMemory, HeadersNearTheLimitsJoinWithinTheCeiling)
{
#ifdef TESSERA_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    const Failure refused = failureOf<EOutOfResources>(Reason::OutputTooLarge, std::string(messages::kOutOfResources));
    for (const auto& row : headersNearTheLimits()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const auto input = dir.file("limit.bmp");
        const auto output = dir.file("out.bmp");
        writeFile(input, row.bytes);
        // Two copies in a row, as a user joining one such file twice.
        if (!row.read) {
            EXPECT_EQ(joinUnderCeiling(input, false, {2, PixelFormat::Bit1}, output), row.failure);
            continue;
        }
        const auto pixels = 2 * std::uint64_t(row.read->width) * std::uint64_t(row.read->height);
        const Joining joining{2, pixels <= kSmallOutputPixels ? PixelFormat::Bit1 : PixelFormat::Bit32};
        const Failure failure = joinUnderCeiling(input, true, joining, output);
        if (pixels <= kSmallOutputPixels) {
            EXPECT_EQ(failure, kNoFailure);
            EXPECT_EQ(sizeOf(output), joinedSize(*row.read, joining));
        } else {
            EXPECT_EQ(failure, refused);
        }
    }
}

TEST(JoinMemory, FilesOfAFewBytesMakeLargeOutputsWithinTheCeiling)
{
#ifdef TESSERA_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    // Each a 128 MiB output, a row of 512 MiB or 32767 rows of 128 KiB to read, from a
    // file of 118 or 54 bytes.
    const char* const names[] = {"0x3FFFFFFF x 1 at 4 bits, no pixel data", "32767 x 32767 at 32 bits, no pixel data"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto& rows = headersNearTheLimits();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const LimitHeader& r) { return r.name == name; });
        ASSERT_NE(row, rows.end());
        TempDir dir;
        const auto input = dir.file("limit.bmp");
        const auto output = dir.file("out.bmp");
        writeFile(input, row->bytes);
        const Joining alone{1, PixelFormat::Bit1};
        EXPECT_EQ(joinUnderCeiling(input, true, alone, output), kNoFailure);
        EXPECT_EQ(sizeOf(output), joinedSize(*row->read, alone));
    }
}

// A row of four million pixels, with a table chosen for it and dithered: the colours
// counted in a first pass, the error carried along the row in a scratch file (24 MiB
// at 6 bytes a pixel), all within the ceiling.
TEST(JoinMemory, AnAdaptiveDitheredWideRowStaysWithinTheCeiling)
{
#ifdef TESSERA_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    constexpr std::int32_t kWidth = 1 << 22, kHeight = 3;
    BmpSpec recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        recipe.table.push_back(RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                       static_cast<std::uint8_t>(i / 2), 0});
    recipe.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < recipe.pixels.size(); ++i)
        recipe.pixels[i] = static_cast<std::uint8_t>(i * 7 / 4096 + i % 3);
    TempDir dir;
    const auto input = dir.file("wide.bmp");
    const auto output = dir.file("out.bmp");
    writeFile(input, buildBmp(recipe));
    const Joining adaptive{1, PixelFormat::Bit4, PaletteChoice::Adaptive, true};
    EXPECT_EQ(joinUnderCeiling(input, true, adaptive, output), kNoFailure);
    const std::uint64_t table = 16 * 4;  // 256 colours in the picture: all 16 entries used
    EXPECT_EQ(sizeOf(output), 54 + table + stride(kWidth, 4) * kHeight);
}

}  // namespace
}  // namespace tessera
