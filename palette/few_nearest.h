// The nearest of at most sixteen table entries, for error diffusion over a small table
// (IndexSearch's FewEntries, answer for answer): all sixteen distances at once, four to a
// vector. A squared distance is at most 3 x 1279^2 here, below 2^24, so single floats
// hold every one exactly and compare as the whole numbers they are.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap/bitmap.h"

namespace tessera {

class FewNearest {
public:
    static constexpr std::size_t kMostEntries = 16;

    // `table` holds 1 to kMostEntries entries.
    explicit FewNearest(std::span<const RgbQuad> table);

    // The nearest entry, the lowest index on a tie.
    std::uint8_t operator()(int r, int g, int b) const
    {
        const Floats fr = Floats{} + static_cast<float>(r), fg = Floats{} + static_cast<float>(g),
                     fb = Floats{} + static_cast<float>(b);
        Floats d[4];
        for (int k = 0; k < 4; ++k) {
            const Floats dr = fr - red_[k], dg = fg - green_[k], db = fb - blue_[k];
            d[k] = dr * dr + dg * dg + db * db;
        }
        Floats least = min(min(d[0], d[1]), min(d[2], d[3]));
        least = min(least, __builtin_shufflevector(least, least, 2, 3, 0, 1));
        least = min(least, __builtin_shufflevector(least, least, 1, 0, 3, 2));
        // One bit per entry at its least distance; the lowest set bit is the answer.
        Bits bits = (d[0] == least) & Bits{1, 2, 4, 8};
        bits |= (d[1] == least) & Bits{16, 32, 64, 128};
        bits |= (d[2] == least) & Bits{256, 512, 1024, 2048};
        bits |= (d[3] == least) & Bits{4096, 8192, 16384, 32768};
        bits |= __builtin_shufflevector(bits, bits, 2, 3, 0, 1);
        bits |= __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
        return static_cast<std::uint8_t>(__builtin_ctz(static_cast<unsigned>(bits[0])));
    }

private:
    using Floats = float __attribute__((vector_size(16)));
    using Bits = std::int32_t __attribute__((vector_size(16)));
    static Floats min(Floats a, Floats b) { return a < b ? a : b; }

    // Entry 4 k + lane; entries past the table at 1024 in every channel, farther than
    // any colour from every colour.
    Floats red_[4], green_[4], blue_[4];
};

}  // namespace tessera
