// Cutting a sheet back into its tiles: the cells of a grid with a margin around it and
// spacing between its cells, each written as a BMP of its own at the sheet's depth,
// with the sheet's colour table (or masks). The sheet is read once, a band of rows of
// one row of cells at a time, into several tile files open at once; each tile file is
// complete or absent, like a join's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/sheet_layout.h"
#include "files/atomic_file.h"

namespace tessera {

struct SplitGrid {
    std::int64_t columns = 0, rows = 0;
};

// The grid of cells of `tileWidth` x `tileHeight` that fills a sheet of `width` x
// `height` exactly with `spacing`'s margin and spacing; none when no whole number of
// cells does.
std::optional<SplitGrid> gridOf(std::int64_t width, std::int64_t height, std::int64_t tileWidth,
                                std::int64_t tileHeight, const SheetSpacing& spacing);

// Where several threads gain, four make files about fastest on ext4 and tmpfs
// (bench/split_threads_bench.sh).
inline constexpr std::size_t kTileWriters = 4;

// kTileWriters, or the processors this process may run on where they are fewer; one
// where those are two or one (two writers, reading the bands as well, gain nothing).
std::size_t tileWritersHere();

struct SplitRequest {
    std::string sheetPath;
    std::int64_t tileWidth = 0, tileHeight = 0;
    SheetSpacing spacing;  // margin, spacing, and the order that numbers the cells
    // The file of the cell numbered `n` (0 the first in the order).
    std::function<std::string(std::size_t n)> tileName;
    // Cells of a single colour get no file.
    bool skipEmpty = false;
    AtomicFile::Replace replace = AtomicFile::Replace::Never;
    // The most bytes of the sheet read at once, and the most tile files open at once
    // (fewer where the process's limit on open files leaves fewer).
    std::uint64_t stripBytes = std::uint64_t{4} << 20;
    std::size_t openTiles = 256;
    // The threads that make, write and name the tiles while the caller's reads the
    // sheet, where the tiles' file system makes files faster so; elsewhere, or at 1,
    // the caller's thread alone does all.
    std::size_t writers = tileWritersHere();
};

// Writes the tiles; returns how many were written. Raises the reader's failures (for
// the sheet) and the atomic file's (for a tile); the tiles committed before a failure
// stay, complete, and none other is left. With several writers each cell is made,
// written and named by one of them, in the order one writer meets the cells (bands in
// the sheet's stored order, each band's cells from the left): the failure raised is
// that of the first cell that fails in that order, every cell before it is named, and
// of those after it only some begun by then may be. (One writer makes every file of a
// band before it names any, so it names none of a band where a file cannot be made.)
// EInvalidGraphic, before anything is written, when the sheet is not a whole number
// of cells.
std::size_t SplitSheet(const SplitRequest& request);

}  // namespace tessera
