// JoinImages: the main command. One piece of code for the window and the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bitmap/bitmap.h"
#include "core/image_list.h"
#include "core/layout_state.h"
#include "core/message_box.h"
#include "core/row_quantizer.h"

namespace tessera {

// What the join needs from whoever runs it.
class JoinHost : public MessageBoxHost {
public:
    // Loads the written file into the preview; raises the picture loader's failure.
    virtual void showPreview(const std::string& path) = 0;
    // Called as the output is made (done of total, in inputs' worth of the picture);
    // may be ignored.
    virtual void progress(std::size_t /*done*/, std::size_t /*total*/) {}
};

namespace joinText {
inline constexpr std::string_view kNoInput = "読込元ファイルがありません";
inline constexpr std::string_view kOverwrite = "すでにファイルが存在しますが、上書きしてもよろしいですか？";
inline constexpr std::string_view kDone = "結合処理が正常に終了しました";
inline constexpr std::string_view kError = "エラー";
inline constexpr std::string_view kConfirm = "確認";
}  // namespace joinText

// How much of the picture the join holds at once. The defaults keep a join of any
// size within a few tens of MiB; tests shrink them to reach every boundary with
// small pictures.
struct JoinLimits {
    // Output pixels of one strip, counted at 4 bytes each whatever the depth, so that
    // the strip and the input rows read for it each stay near this size.
    std::uint64_t stripBytes = std::uint64_t{4} << 20;
    // Pixels per share when both threads convert the rows of one tile.
    std::int64_t sharePixels = std::int64_t{1} << 14;
    // Inputs open at once. A row of more tiles than this is opened, read and closed
    // strip by strip.
    std::size_t openInputs = 256;
    // The error that dithering carries from row to row is kept in memory up to this
    // size, in a temporary file beyond it.
    std::size_t errorRowBytes = RowQuantizer::kErrorRowMemory;
};

// How an output of fewer colours than 24 bits gets its colours.
enum class PaletteChoice {
    Fixed,     // the depth's own table (the window's only choice)
    Adaptive,  // at 8, 4 and 1 bits, a table chosen for this picture
};

struct JoinRequest {
    const ImageList& list;
    WrapSettings wrap;
    LayoutFields fields;  // as the last RefreshState left them
    // The output's format; none leaves it unset, and the output gets the display's
    // raster, as when no depth was ever chosen.
    std::optional<PixelFormat> format;
    std::string outputPath;
    JoinLimits limits = {};
    PaletteChoice palette = PaletteChoice::Fixed;
    // Error diffusion below 24 bits, so that areas keep their colour on average.
    bool dither = false;
};

enum class JoinOutcome {
    Joined,       // the output was written and the success shown
    NoInputs,     // the list was empty: warned, nothing written
    NotReplaced,  // the user kept the existing output: nothing written
};

// Failures (an input, the output file, the preview) are raised as the system's
// exceptions, for the caller's error box.
JoinOutcome JoinImages(const JoinRequest& request, JoinHost& host);

}  // namespace tessera
