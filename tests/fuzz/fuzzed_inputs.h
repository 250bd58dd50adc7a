// What the join's fuzz targets share: the folder they join in, a host that answers
// every question yes, and the inputs written from the fuzz data and listed as the
// window lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/image_list.h"
#include "core/join_request.h"
#include "core/layout_state.h"
#include "tests/testkit/temp_dir.h"

namespace tessera::fuzz {

class FuzzHost : public JoinHost {
public:
    bool done = false;  // the success was reported
    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    void showPreview(const std::string&) override {}
};

// Reports a broken promise of the join and stops the fuzzer there.
[[noreturn]] void fuzzFails(const char* target, const std::string& what);

// The folder every run joins in, removed when the fuzzer ends.
const testkit::TempDir& fuzzFolder();
// Removes what a run left in it.
void emptyFuzzFolder();

// The inputs in0.bmp, in1.bmp… in the folder: `file` whole, or cut short at each of
// `lengths` (SIZE_MAX: whole), listed in order; a file the probe refuses is not
// listed. `names` are every input's, sorted, listed or not.
struct FuzzedInputs {
    ImageList list;
    std::vector<std::string> names;
};
FuzzedInputs writeInputs(const std::vector<std::uint8_t>& file, const std::vector<std::size_t>& lengths);

// The layout the window shows for `list`, when it would let the join run and the
// output has sides of at most `side` and at most `pixels` pixels: larger ones are left
// out so that runs stay fast and within the fuzzer's memory limit.
std::optional<LayoutFields> smallLayout(const ImageList& list, const WrapSettings& wrap, std::int64_t side,
                                        std::int64_t pixels);

// The lengths of `count` inputs from the settings: the first whole, each other whole
// or cut short at a length of at most 64 KiB.
std::vector<std::size_t> consumeLengths(FuzzedDataProvider& settings, int count);

}  // namespace tessera::fuzz
