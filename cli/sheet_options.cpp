/*
 * Reads the command line options that shape a sheet, and works out how many tiles fit a row under
 * a pixel limit. The parser offers one argument at a time and stores what it recognises in public
 * fields, so a repeated option overwrites its earlier value. The width limit is only stored there,
 * because turning it into a number of columns also takes a tile width, the margin and the spacing.
 * Bad input is reported by throwing UsageError.
 */
#include "cli/sheet_options.h"

#include "cli/escaped_name.h"
#include "cli/option_values.h"
#include "cli/usage_error.h"
#include "core/tile_map.h"

namespace tessera::cli {

const char* const kSheetOptionsHelp =
    "  --margin N         N pixels of the background around the tiles (default 0)\n"
    "  --spacing N        N pixels of the background between tiles (default 0);\n"
    "                     e.g. --margin 1 --spacing 2 for a tile map's 1/2\n"
    "  --background C     the colour of margins, spacing and empty cells: #RRGGBB\n"
    "                     or a name (white, black, red, lime, blue, ...); default\n"
    "                     white; e.g. --background '#FF00FF'\n"
    "  --order O          rows (default): fill each row left to right; columns: fill\n"
    "                     each column top to bottom, e.g. --wrap 8 --order columns\n"
    "  --max-width PIXELS as many tiles to a row as fit PIXELS, margins and spacing\n"
    "                     included, in place of --wrap; e.g. --max-width 1024\n"
    "  --map MAP          also write the tile map MAP, a .json or .csv file: one\n"
    "                     record per tile in the order given (path, index, x, y,\n"
    "                     width, height); e.g. --map sheet.json\n"
    "  --rows R           bottom-up (default), or top-down: the file's rows from the\n"
    "                     top of the picture (a negative height), for readers that\n"
    "                     want them so; e.g. --rows top-down\n"
    "  --rle              run-length data (RLE8 at 8 bits, RLE4 at 4 bits), a\n"
    "                     fraction of the size for flat art; e.g. --depth 8 --rle\n";

bool SheetOptions::take(std::span<const std::string_view> args, std::size_t& i)
{
    const auto arg = args[i];
    if (arg == "--rle") {
        runLength = true;
        return true;
    }
    // Each option with a value that is handled below must be named here too: the last branch takes
    // whatever is left to be --rows.
    if (arg != "--margin" && arg != "--spacing" && arg != "--background" && arg != "--order" &&
        arg != "--max-width" && arg != "--map" && arg != "--rows")
        return false;
    // Checked before i moves, so args[++i] stays in range. Whatever follows is the value, even
    // another option: --margin --rle hands --rle to numberValue.
    if (i + 1 == args.size())
        throw UsageError(std::string(arg) + " needs a value");
    const auto value = args[++i];
    if (arg == "--margin") {
        spacing.margin = numberValue(arg, value, 0, kMaxGap);
    } else if (arg == "--spacing") {
        spacing.spacing = numberValue(arg, value, 0, kMaxGap);
    } else if (arg == "--background") {
        fill.rgb = colourValue(arg, value);
    } else if (arg == "--order") {
        if (value != "rows" && value != "columns")
            throw UsageError("--order takes rows or columns, not '" + escapedName(value) + "'");
        spacing.order = value == "rows" ? FillOrder::Rows : FillOrder::Columns;
    } else if (arg == "--max-width") {
        maxWidth = numberValue(arg, value, 1, kMaxGap);
    } else if (arg == "--map") {
        if (!tileMapFormatOf(std::string(value)))
            throw UsageError("--map names a .json or a .csv file, not '" + escapedName(value) + "'");
        mapPath = std::string(value);
    } else {
        if (value != "top-down" && value != "bottom-up")
            throw UsageError("--rows takes bottom-up or top-down, not '" + escapedName(value) + "'");
        topDown = value == "top-down";
    }
    return true;
}

std::int64_t columnsWithin(std::int64_t maxWidth, std::int64_t tileWidth, const SheetSpacing& spacing)
{
    // n tiles take 2 margin + n tile + (n - 1) spacing pixels.
    const __int128 room = static_cast<__int128>(maxWidth) - 2 * static_cast<__int128>(spacing.margin) + spacing.spacing;
    // The last tile has no spacing after it, so room has one spacing added and divides evenly by
    // tile plus spacing. For maxWidth 100, tileWidth 16, margin 1 and spacing 2, room is 100 - 2 +
    // 2 = 100 and pitch is 18: 5 columns, 90 pixels wide, where six would need 108.
    const __int128 pitch = static_cast<__int128>(tileWidth) + spacing.spacing;
    // Margins that use up the limit make room zero or negative; that gives 0 columns and the same
    // error as a tile too wide. The pitch test also keeps zero out of the division.
    const __int128 columns = pitch > 0 && room > 0 ? room / pitch : 0;
    if (columns < 1)
        throw UsageError("--max-width " + std::to_string(maxWidth) + " holds no tile " + std::to_string(tileWidth) +
                         " pixels wide with a margin of " + std::to_string(spacing.margin));
    // Capped before narrowing, so the 128-bit quotient fits the result.
    return columns > kMaxGap ? kMaxGap : static_cast<std::int64_t>(columns);
}

}  // namespace tessera::cli
