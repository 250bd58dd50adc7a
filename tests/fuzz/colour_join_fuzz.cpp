// Fuzzes the colour path of the join: depth, palette (fixed or adaptive) and dithering
// come from the fuzz data with the inputs and layout, and each request is joined
// twice, once within the default limits and once within tiny ones (strips of a few
// bytes, one to three inputs open, the error carried between rows in a scratch file,
// the composed strips kept for the output or read again), so that the census, the
// quantizer, the scratch files and the parked and banded rows all run. However the join cuts the picture, it must give the same outcome and, on
// success, the same bytes; a failure leaves nothing but the inputs behind.
//
// The data is read as a BMP file followed by the settings, taken from its end, so
// that any BMP file is a seed: the file is the first input, and the others are the
// same file cut short at lengths the settings give.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/errors.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "tests/fuzz/fuzzed_inputs.h"
#include "tests/testkit/temp_dir.h"

namespace {

using namespace tessera;
namespace fs = std::filesystem;

// Strips of a few bytes cost a strip per pixel or two: the outputs stay small.
constexpr std::int64_t kLargestOutput = 1 << 14;  // pixels

[[noreturn]] void fail(const std::string& what)
{
    fuzz::fuzzFails("colour_join_fuzz", what);
}

std::vector<std::uint8_t> readOutput(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one join did: its failure's reason and message, or the bytes it wrote.
struct Outcome {
    bool joined = false;
    std::string failure;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Outcome&) const = default;
};

Outcome join(JoinRequest request, const std::vector<std::string>& inputs)
{
    fuzz::FuzzHost host;
    Outcome outcome;
    try {
        JoinImages(request, host);
    } catch (const Exception& e) {
        outcome.failure = std::string(reasonName(e.reason())) + ": " + e.what();
    }
    outcome.joined = host.done;
    if (outcome.joined && !outcome.failure.empty())
        fail("a join reported both success and " + outcome.failure);
    std::vector<std::string> expected = inputs;
    if (outcome.joined) {
        expected.push_back("out.bmp");
        outcome.bytes = readOutput(request.outputPath);
    }
    std::sort(expected.begin(), expected.end());
    if (testkit::namesIn(fuzz::fuzzFolder().path()) != expected)
        fail("the folder holds other files than the inputs and the output");
    fs::remove(request.outputPath);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider settings(data, size);
    // Bit1 .. Bit32, or none (the display's format).
    const int format = settings.ConsumeIntegralInRange(0, 7);
    const bool adaptive = settings.ConsumeBool();
    const bool dither = settings.ConsumeBool();
    const long wrap = settings.ConsumeIntegralInRange(0, 4);  // 0: one row
    const int count = settings.ConsumeIntegralInRange(1, 6);
    JoinLimits tiny;
    tiny.stripBytes = settings.ConsumeIntegralInRange(4, 1024);
    tiny.openInputs = settings.ConsumeIntegralInRange(1, 3);
    tiny.sharePixels = settings.ConsumeIntegralInRange(1, 16);
    tiny.sharedFromPixels = settings.ConsumeIntegralInRange(0, 32);
    tiny.errorRowBytes = 0;  // every error row in a scratch file
    // The strips of a small picture kept between counting and writing, or read again.
    if (settings.ConsumeBool())
        tiny.keptStripBytes = 0;
    const std::vector<std::size_t> lengths = fuzz::consumeLengths(settings, count);
    const std::vector<std::uint8_t> file = settings.ConsumeRemainingBytes<std::uint8_t>();

    const auto [list, inputs] = fuzz::writeInputs(file, lengths);

    const WrapSettings wrapSettings{wrap > 0, wrap};
    if (const auto layout = fuzz::smallLayout(list, wrapSettings, kLargestOutput, kLargestOutput)) {
        const LayoutFields& fields = *layout;
        JoinRequest request{list, wrapSettings, fields,
                            format ? std::optional(static_cast<PixelFormat>(format)) : std::nullopt,
                            fuzz::fuzzFolder().file("out.bmp")};
        request.palette = adaptive ? PaletteChoice::Adaptive : PaletteChoice::Fixed;
        request.dither = dither;
        const Outcome usual = join(request, inputs);
        request.limits = tiny;
        const Outcome cut = join(request, inputs);
        if (!(usual == cut))
            fail("the join within tiny limits gave another outcome: " +
                 (usual.joined ? std::to_string(usual.bytes.size()) + " bytes" : usual.failure) + " against " +
                 (cut.joined ? std::to_string(cut.bytes.size()) + " bytes" : cut.failure));
    }
    fuzz::emptyFuzzFolder();
    return 0;
}
