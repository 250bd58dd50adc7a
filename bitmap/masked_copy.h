// Copying pixels whose bits partly carry no colour, clearing those bits on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessera {

// Copies `count` little-endian words of type Word, keeping only the bits of `keep`.
// memcpy does the unaligned loads and stores; the loop vectorises.
template <typename Word>
void copyMaskedWords(std::uint8_t* to, const std::uint8_t* from, std::size_t count, Word keep)
{
    for (std::size_t k = 0; k < count; ++k) {
        Word w;
        std::memcpy(&w, from + k * sizeof(Word), sizeof(Word));
        w &= keep;
        std::memcpy(to + k * sizeof(Word), &w, sizeof(Word));
    }
}

}  // namespace tessera
