/*
 * Collects the palette, transparency and dithering options and turns them into settings for a
 * join. take() records what is given, and request() checks the combination once the depth is
 * known, so the options may come in any order. A palette file is read in request() too, before a
 * join is set up. applyTo() then copies the result into the join's request, and problemText()
 * words the table failures that only the inputs can reveal.
 */
#include "cli/palette_options.h"

#include "cli/escaped_name.h"
#include "cli/option_values.h"
#include "cli/usage_error.h"
#include "palette/palette_file.h"

namespace tessera::cli {

const char* const kPaletteOptionsHelp =
    "  --palette P        the colour table at 8, 4 and 1 bits: fixed (default), the\n"
    "                     depth's standard table; adaptive, the picture's own\n"
    "                     colours when they fit, otherwise a table chosen for it;\n"
    "                     keep, the table the indexed inputs share (each the same\n"
    "                     as the longest, or its first entries), their indices\n"
    "                     copied as they are; or a palette FILE, written in its\n"
    "                     order, each pixel its nearest entry: JASC-PAL, RIFF PAL,\n"
    "                     GIMP GPL, Adobe ACT or a BMP's colour table, of at most\n"
    "                     256, 16 or 2 entries (a file named fixed, adaptive or keep\n"
    "                     as ./NAME); e.g. --depth 8 --palette game.pal\n"
    "  --transparent I    with keep or a palette FILE: entry I is taken by pixels of\n"
    "                     exactly its colour only, and fills margins, spacing and\n"
    "                     empty cells; e.g. --palette keep --transparent 0 (an Adobe\n"
    "                     ACT's own transparent entry applies unless this is given)\n"
    "  --dither [KIND]    below 24 bits: floyd-steinberg (the default) diffuses each\n"
    "                     pixel's colour error over its neighbours, so areas keep\n"
    "                     their colour; ordered makes fixed patterns (Bayer 8 x 8)\n"
    "                     for e-paper and printers; e.g. --depth 1 --dither ordered\n";

bool PaletteOptions::take(std::span<const std::string_view> args, std::size_t& i)
{
    const auto arg = args[i];
    if (arg == "--dither") {
        dither_ = true;
        // The kind may be left out: only these words are taken as one.
        if (i + 1 < args.size() && (args[i + 1] == "ordered" || args[i + 1] == "floyd-steinberg"))
            ordered_ = args[++i] == "ordered";
        return true;
    }
    if (arg != "--palette" && arg != "--transparent")
        return false;
    if (i + 1 == args.size())
        throw UsageError(std::string(arg) + " needs a value");
    const auto value = args[++i];
    if (arg == "--transparent") {
        // The range keeps the later casts to eight bits exact; whether the table has such an entry
        // is not known yet.
        transparent_ = numberValue(arg, value, 0, 255);
        return true;
    }
    // The last --palette wins, so a file named by an earlier one is dropped: "--palette a.pal
    // --palette keep" leaves no path behind.
    file_.clear();
    if (value == "fixed") {
        palette_ = PaletteChoice::Fixed;
    } else if (value == "adaptive") {
        palette_ = PaletteChoice::Adaptive;
    } else if (value == "keep") {
        palette_ = PaletteChoice::Kept;
    } else if (value.empty()) {
        throw UsageError("--palette takes fixed, adaptive, keep or a palette file, not ''");
    } else {
        palette_ = PaletteChoice::Given;
        file_ = value;
    }
    return true;
}

std::string PaletteOptions::optionText() const
{
    // Meant for keep or a file only; with fixed or adaptive, file_ is empty and the text would
    // name nothing. request() calls it after ruling those two out.
    return palette_ == PaletteChoice::Kept ? "--palette keep" : "--palette " + escapedName(file_);
}

PaletteRequest PaletteOptions::request(PixelFormat format) const
{
    PaletteRequest request{palette_, {}, {}, dither_, ordered_};
    const bool ownTable = palette_ == PaletteChoice::Given || palette_ == PaletteChoice::Kept;
    if (transparent_ && !ownTable)
        throw UsageError("--transparent needs --palette keep or --palette FILE, whose entry it names");
    // The fixed and adaptive tables suit every depth here, so they skip the checks below, and no
    // file is read.
    if (!ownTable)
        return request;
    const unsigned bits = bitsPerPixel(format);
    if (bits > 8)
        throw UsageError(optionText() + " applies to --depth 8, 4 or 1, not " + std::to_string(bits));
    if (palette_ == PaletteChoice::Kept) {
        if (dither_)
            throw UsageError("--dither does not apply to --palette keep, whose indices are copied as they are");
        if (transparent_)
            request.reservedEntry = static_cast<std::uint8_t>(*transparent_);
        // Returns with givenTable empty, which applyTo() relies on. The index cannot be compared
        // with the table's size here, since the table comes from the inputs.
        return request;
    }
    PaletteFile palette;
    try {
        palette = readPaletteFile(file_);
    } catch (const PaletteFileError& problem) {
        // Only a PaletteFileError becomes a usage error; any other exception from the reading
        // passes on to the caller.
        throw UsageError(optionText() + ": " + problem.what());
    }
    // One entry for each value a pixel can hold: 256 at 8 bits, 16 at 4 and 2 at 1. A shorter
    // table is accepted.
    const std::size_t room = std::size_t{1} << bits;
    if (palette.entries.size() > room)
        throw UsageError(optionText() + ": " + std::to_string(palette.entries.size()) + " colours; --depth " +
                         std::to_string(bits) + " holds at most " + std::to_string(room));
    // The option outranks the index the file carries, and whichever is chosen passes the same
    // checks.
    const auto transparent = transparent_ ? std::optional<std::size_t>(*transparent_) : palette.transparentIndex;
    if (transparent) {
        // Entries count from 0, so a table of 16 takes 0 to 15 and refuses 16. As the table holds
        // at most 256 entries, the index fits the cast below.
        if (*transparent >= palette.entries.size())
            throw UsageError("--transparent " + std::to_string(*transparent) + ": " + optionText() + " has " +
                             std::to_string(palette.entries.size()) + " entries");
        if (palette.entries.size() < 2)
            throw UsageError("--transparent needs a palette of two colours or more: the others are for the pixels");
        request.reservedEntry = static_cast<std::uint8_t>(*transparent);
    }
    // Moved last, because the checks above still need the table's size.
    request.givenTable = std::move(palette.entries);
    return request;
}

std::string PaletteOptions::problemText(const SharedTableError& problem) const
{
    // A problem tied to no single input is put down to the transparent entry; otherwise the input
    // at fault is named.
    if (problem.input().empty())
        return "--transparent " + std::to_string(transparent_.value_or(0)) + ": " + problem.what();
    return "--palette keep: " + escapedName(problem.input()) + ": " + problem.what();
}

// Call this after the request's own fill is set: a reserved entry replaces the fill's index and,
// with a palette file, its colour, and a later assignment would undo that.
void PaletteRequest::applyTo(JoinRequest& request) const
{
    request.palette = palette;
    request.givenTable = givenTable;
    request.reservedEntry = reservedEntry;
    request.dither = dither;
    request.orderedDither = orderedDither;
    if (reservedEntry) {
        // A kept table is known only once the inputs are open; its index is the fill
        // as it stands, since a kept join composes in the output's own format.
        request.fill.index = reservedEntry;
        // With a kept table givenTable is empty, so the test fails even for entry 0 and the fill's
        // colour stays as it was. With a file and entry 3, the fill takes that entry's colour.
        if (*reservedEntry < givenTable.size())
            request.fill.rgb = rgbOf(givenTable[*reservedEntry]);
    }
}

}  // namespace tessera::cli
