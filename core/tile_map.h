// The map of a sheet: one record per tile, in the order the tiles were given (the
// sheet's fill order), with the tile's source path, its index in that order and its
// cell (x, y from the sheet's top-left corner, width, height). JSON (an array of
// objects) or CSV (a header line, then a line per tile). The map is written as the
// output is, complete or not at all: made in full before the join, named only once
// the join has succeeded.
#pragma once

#include <optional>
#include <string>

#include "core/image_list.h"
#include "core/sheet_layout.h"
#include "files/atomic_file.h"

namespace tessera {

enum class TileMapFormat { Json, Csv };

// The format a map's name asks for: .json or .csv, in any case; none for another.
std::optional<TileMapFormat> tileMapFormatOf(const std::string& path);

class TileMap {
public:
    // Writes the whole map into the file that will take `path`'s name; raises the
    // atomic file's failures.
    TileMap(const std::string& path, TileMapFormat format, const ImageList& list, const SheetLayout& layout,
            AtomicFile::Replace replace);
    // Gives the map its name.
    void commit() { file_.commit(); }

private:
    AtomicFile file_;
};

}  // namespace tessera
