#include "bitmap/index_search.h"

namespace tessera {

IndexSearch::IndexSearch(std::span<const RgbQuad> table, Use use)
    : table_(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(table.size(), 256)))
{
    const bool diffused = use == Use::Diffused;
    if (diffused && table_.size() <= kFewEntries) {
        kind_ = Kind::FewEntries;
        // Entries past the table sit at 1024 in every channel: farther than any colour
        // from every colour, and still without overflow in the key.
        few_.red.fill(1024);
        few_.green.fill(1024);
        few_.blue.fill(1024);
        for (std::size_t i = 0; i < table_.size(); ++i) {
            few_.red[i] = table_[i].red;
            few_.green[i] = table_[i].green;
            few_.blue[i] = table_[i].blue;
        }
    } else if (isMonochromeTable(table_)) {
        kind_ = Kind::Monochrome;
    } else if ((cubeAndGreys_ = CubeAndGreyIndex::forTable(table_))) {
        kind_ = Kind::CubeAndGreys;
    } else if (!diffused && (standardSixteen_ = StandardSixteenIndex::forTable(table_))) {
        kind_ = Kind::StandardSixteen;
    } else if (!diffused && (boxes_ = SmallTableIndex::forTable(table_))) {
        kind_ = Kind::Boxes;
    } else if (diffused) {
        kind_ = Kind::CoarseCells;
        coarse_.assign(std::size_t{1} << 18, kUnknown);
        candidates_.emplace(table_);
    } else {
        kind_ = Kind::Cells;
    }
    // The shared cells answer for every table: the quantizer's rows without diffusion
    // of a table the other ways do not fit take them.
    if (kind_ == Kind::Cells || kind_ == Kind::Boxes)
        cells_ = NearestColour::forTable(table_);
}

}  // namespace tessera
