// Copying pixels whose bits partly carry no colour, clearing those bits on the way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_format.h"

namespace tessera {

// Copies `count` little-endian words of type Word, keeping only the bits of `keep`.
// The loop vectorises: on a little-endian host the loads and stores are plain copies.
template <typename Word>
void copyMaskedWords(std::uint8_t* to, const std::uint8_t* from, std::size_t count, Word keep)
{
    for (std::size_t k = 0; k < count; ++k)
        storeLittle(to + k * sizeof(Word), static_cast<Word>(loadLittle<Word>(from + k * sizeof(Word)) & keep));
}

}  // namespace tessera
