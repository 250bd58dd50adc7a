// Fuzzes the join from files to file: inputs, layout and depth come from the fuzz
// data, the output goes to a folder of its own. Beyond crashes, out of bounds
// accesses and undefined behaviour, it checks what a user relies on: a join that
// succeeds leaves a bitmap of the size the layout gave, and one that fails leaves
// the folder as it was, with no output and no temporary file.
//
// The data is read as a BMP file followed by the settings, taken from its end, so
// that any BMP file is a seed: the file is the first input, and the others are the
// same file cut short at lengths the settings give (short data is valid).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "files/load_bitmap_file.h"
#include "tests/fuzz/fuzzed_inputs.h"
#include "tests/testkit/temp_dir.h"

namespace {

using namespace tessera;
namespace fs = std::filesystem;

// Larger joins are left out so that runs stay fast and within the fuzzer's memory
// limit: the output's pixels at 4 bytes each.
constexpr std::int64_t kLargestOutput = 1 << 20;

[[noreturn]] void fail(const std::string& what)
{
    fuzz::fuzzFails("join_fuzz", what);
}

// What the join left must be what it reported: a readable output of the layout's
// size after success, nothing but the inputs after a failure.
void checkOutcome(const std::vector<std::string>& inputs, const LayoutFields& fields, const fuzz::FuzzHost& host,
                  const std::string& failure)
{
    const std::string output = fuzz::fuzzFolder().file("out.bmp");
    std::vector<std::string> expected = inputs;
    if (host.done) {
        if (!failure.empty())
            fail("a join reported both success and " + failure);
        expected.push_back("out.bmp");
        std::sort(expected.begin(), expected.end());
        if (fields.outputWidth > 0 && fields.outputHeight > 0) {
            Bitmap written;
            LoadBitmapFile(output, written);
            if (written.width != fields.outputWidth || written.height != fields.outputHeight)
                fail("the output is not of the layout's size");
        } else if (fs::file_size(output) != 0) {
            fail("an output without pixels is not empty");
        }
    }
    if (testkit::namesIn(fuzz::fuzzFolder().path()) != expected)
        fail("the folder holds other files than the inputs and the output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider settings(data, size);
    // Bit1 .. Bit32, or none (the display's format).
    const int format = settings.ConsumeIntegralInRange(0, 7);
    const long wrap = settings.ConsumeIntegralInRange(0, 4);  // 0: one row
    const int count = settings.ConsumeIntegralInRange(1, 6);
    const std::vector<std::size_t> lengths = fuzz::consumeLengths(settings, count);
    const std::vector<std::uint8_t> file = settings.ConsumeRemainingBytes<std::uint8_t>();

    // As the window lists them: a file the probe refuses is not listed.
    const auto [list, inputs] = fuzz::writeInputs(file, lengths);

    const WrapSettings wrapSettings{wrap > 0, wrap};
    if (const auto layout = fuzz::smallLayout(list, wrapSettings, kLargestOutput, kLargestOutput / 4)) {
        const LayoutFields& fields = *layout;
        fuzz::FuzzHost host;
        std::string failure;
        try {
            JoinImages({list, wrapSettings, fields,
                        format ? std::optional(static_cast<PixelFormat>(format)) : std::nullopt,
                        fuzz::fuzzFolder().file("out.bmp")},
                       host);
        } catch (const Exception& e) {
            failure = e.what();
        }
        checkOutcome(inputs, fields, host, failure);
    }
    fuzz::emptyFuzzFolder();
    return 0;
}
