// RefreshState: everything the window shows that derives from the list and the
// wrap settings, as plain data the window applies.
#pragma once

#include <cstdint>
#include <string>

#include "core/image_list.h"

namespace tessera {

// The most images a row may hold when wrapping: as far as the window's spin edit
// goes ("１～９９９まで"), and so the command line's --wrap too.
inline constexpr long kMaxWrapCount = 999;

struct WrapSettings {
    bool enabled = false;  // cbTurn checked
    long count = 1;        // the value of seTurn; 0 while the user types means "no wrap"
};

// The four integers the window keeps between refreshes. 64-bit: products of
// tile sizes and counts cannot overflow here.
struct LayoutFields {
    std::int64_t tileWidth = 0;
    std::int64_t tileHeight = 0;
    std::int64_t outputWidth = 0;
    std::int64_t outputHeight = 0;
};

struct ViewState {
    bool upEnabled = false;      // bbUp
    bool downEnabled = false;    // bbDown
    bool deleteEnabled = false;  // bbDelete
    bool clearEnabled = false;   // bbClear
    bool runEnabled = false;     // bbRun and R1
    bool wrapCountEnabled = false;  // seTurn
    std::string panel0;  // message
    std::string panel2;  // file count
    std::string panel4;  // output size
    friend bool operator==(const ViewState&, const ViewState&) = default;
};

namespace status {
inline constexpr std::string_view kLoadImages = "画像ファイルを読み込んでください";
inline constexpr std::string_view kMixedSizes = "画像サイズの異なるファイルが存在します";
}  // namespace status

// Updates `fields` as the layout rules say and returns what the window shows.
ViewState RefreshState(const ImageList& list, const WrapSettings& wrap, LayoutFields& fields);

// Where image `index` goes: its cell's top-left corner in output pixels.
struct CellOrigin {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
CellOrigin cellOrigin(std::size_t index, const WrapSettings& wrap, const LayoutFields& fields);

}  // namespace tessera
