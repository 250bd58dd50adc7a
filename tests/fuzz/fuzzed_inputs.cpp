/*
 * Turns fuzz data into input files in one shared temporary folder, lists them, and gives a layout
 * only when the output is small enough to join. The targets draw the lengths first, write the
 * inputs, then lay out the resulting list. The folder outlives each run, so it must be emptied
 * before the next one compares its names.
 */
#include "tests/fuzz/fuzzed_inputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bitmap/errors.h"
#include "core/image_probe.h"
#include "core/join.h"

namespace tessera::fuzz {

int FuzzHost::messageBox(const std::string& text, const std::string&, int)
{
    // Once set, this stays set whatever later messages say.
    done = done || text == joinText::kDone;
    return IDYES;
}

void fuzzFails(const char* target, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

const testkit::TempDir& fuzzFolder()
{
    static const testkit::TempDir made;
    return made;
}

void emptyFuzzFolder()
{
    for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder().path()))
        std::filesystem::remove(entry.path());
}

FuzzedInputs writeInputs(const std::vector<std::uint8_t>& file, const std::vector<std::size_t>& lengths)
{
    FuzzedInputs inputs;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        inputs.names.push_back("in" + std::to_string(i) + ".bmp");
        const std::string path = fuzzFolder().file(inputs.names.back());
        // SIZE_MAX, or any length past the end, gives the whole file.
        const std::size_t n = std::min(lengths[i], file.size());
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(file.data(), 1, n, out) != n)
            fuzzFails("fuzzed_inputs", "cannot write an input");
        std::fclose(out);
        // A refused file stays on disk and in the names, so folder checks still expect it.
        try {
            AddImageFile(inputs.list, path);
        } catch (const Exception&) {
        }
    }
    std::sort(inputs.names.begin(), inputs.names.end());
    return inputs;
}

std::optional<LayoutFields> smallLayout(const ImageList& list, const WrapSettings& wrap, std::int64_t side,
                                        std::int64_t pixels)
{
    LayoutFields fields;
    const ViewState view = RefreshState(list, wrap, fields);
    // Short sides can still be too many pixels: 16384 by 2 passes a side limit of 16384 but fails
    // a pixel limit of 16384.
    if (!view.runEnabled || fields.outputWidth > side || fields.outputHeight > side ||
        fields.outputWidth * fields.outputHeight > pixels)
        return std::nullopt;
    return fields;
}

std::vector<std::size_t> consumeLengths(FuzzedDataProvider& settings, int count)
{
    std::vector<std::size_t> lengths{SIZE_MAX};
    for (int i = 1; i < count; ++i)
        lengths.push_back(settings.ConsumeBool() ? SIZE_MAX : settings.ConsumeIntegral<std::uint16_t>());
    return lengths;
}

}  // namespace tessera::fuzz
