// Fuzzes the palette file parser: any bytes are a palette or a PaletteFileError, never a
// crash, an endless loop or memory out of proportion to the input; what it reads keeps
// its promises (some entries, a transparent index among them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "palette/palette_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tessera;
    try {
        const PaletteFile palette = parsePaletteFile(std::span<const std::uint8_t>(data, size));
        if (palette.entries.empty() || palette.entries.size() > size ||
            (palette.transparentIndex && *palette.transparentIndex >= palette.entries.size())) {
            std::fprintf(stderr, "a palette of %zu entries from %zu bytes broke its promises\n",
                         palette.entries.size(), size);
            std::abort();
        }
    } catch (const PaletteFileError&) {
    }
    return 0;
}
