#include "palette/shared_table.h"

#include <algorithm>
#include <cstring>

namespace tessera {

void SharedTable::add(const std::string& path, const Bitmap& shape)
{
    if (shape.width == 0 || shape.height == 0)
        return;  // an empty picture shows nothing, so it has nothing to keep
    if (shape.kind == RasterKind::Device)
        throw SharedTableError(path, "its pixels are run-length encoded, so their indices cannot be kept");
    if (shape.bitCount > 8 || shape.colourTable.empty())
        throw SharedTableError(path, "it has no colour table (" + std::to_string(shape.bitCount) + " bits per pixel)");
    const auto& table = shape.colourTable;
    const std::size_t common = std::min(table.size(), table_.size());
    // Thousands of tiles of one sheet: most tables are the same bytes, told at once.
    static_assert(sizeof(RgbQuad) == 4);
    if (table.size() <= table_.size() && std::memcmp(table.data(), table_.data(), common * sizeof(RgbQuad)) == 0)
        return;
    const auto [differs, _] = std::mismatch(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(common),
                                            table_.begin(), [](const RgbQuad& a, const RgbQuad& b) {
                                                // The fourth byte of an entry is no part of its colour.
                                                return rgbOf(a) == rgbOf(b);
                                            });
    if (differs != table.begin() + static_cast<std::ptrdiff_t>(common))
        throw SharedTableError(path, "its colour table differs from the inputs' before it at entry " +
                                         std::to_string(differs - table.begin()));
    if (table.size() > maxEntries_)
        throw SharedTableError(path, "its colour table of " + std::to_string(table.size()) +
                                         " entries does not fit an output of " + std::to_string(maxEntries_));
    if (table.size() > table_.size())
        table_ = table;
}

}  // namespace tessera
