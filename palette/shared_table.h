// The one colour table that indexed pictures share, for a join that keeps their
// indices as they are: each picture's table is the longest one's, or its first
// entries (a 4-bit tile's 16 colours as the start of the 8-bit tiles' 256).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace tessera {

// A picture whose indices cannot be kept: what() says why, input() which picture.
class SharedTableError : public std::runtime_error {
public:
    SharedTableError(std::string input, const std::string& reason)
        : std::runtime_error(reason), input_(std::move(input))
    {
    }
    const std::string& input() const { return input_; }

private:
    std::string input_;
};

class SharedTable {
public:
    // A table of at most `maxEntries` entries (those of the output's depth).
    explicit SharedTable(std::size_t maxEntries) : maxEntries_(maxEntries) {}

    // Takes the table of the picture `shape` (as its reader gives it), read from
    // `path`. SharedTableError naming it when the picture has no indices to keep (more
    // than 8 bits per pixel, or run-length data, which is read as colours), when its
    // table and the longest one so far differ where both have entries, or when its table
    // is longer than the output can hold.
    void add(const std::string& path, const Bitmap& shape);

    // The longest table taken: every picture's table is a prefix of it.
    const std::vector<RgbQuad>& table() const { return table_; }

private:
    std::size_t maxEntries_;
    std::vector<RgbQuad> table_;
};

}  // namespace tessera
