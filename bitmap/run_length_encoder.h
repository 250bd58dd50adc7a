// Run-length data (BI_RLE8, BI_RLE4) made a row at a time, in file order: runs where
// pixels repeat (at 4 bits, where two alternate), literal stretches elsewhere. Every row
// ends with an end of row, the last with an end of picture instead, so the data never
// reaches past the picture.
#pragma once

#include <cstdint>
#include <vector>

namespace tessera {

class RunLengthEncoder {
public:
    // `bitCount` is 8 or 4; rows are `width` pixels, packed as a BMP row packs them.
    RunLengthEncoder(unsigned bitCount, std::uint64_t width) : bitCount_(bitCount), width_(width) {}

    // Appends the codes of `row` to `out`; `last` for the picture's last row in the file.
    void encodeRow(const std::uint8_t* row, bool last, std::vector<std::uint8_t>& out) const;

private:
    void encode8(const std::uint8_t* row, std::vector<std::uint8_t>& out) const;
    void encode4(const std::uint8_t* row, std::vector<std::uint8_t>& out) const;

    unsigned bitCount_;
    std::uint64_t width_;
};

}  // namespace tessera
