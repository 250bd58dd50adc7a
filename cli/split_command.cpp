// tessera-cli split: a sheet cut back into its tiles, the other half of a join.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/escaped_name.h"
#include "cli/failure_report.h"
#include "cli/option_values.h"
#include "cli/sheet_options.h"
#include "cli/tile_pattern.h"
#include "cli/usage_error.h"
#include "core/join.h"
#include "core/sheet_split.h"
#include "files/abandoned_temporaries.h"
#include "files/console.h"
#include "files/load_bitmap_file.h"
#include "files/output_path.h"

namespace tessera::cli {

// Printed for --help and after a usage error. The texts repeat the default pattern of SplitOptions
// and the options parseSplitArguments knows, so a change there has to be made here too.
const CommandHelp kSplitHelp{
    "split",
    "tessera-cli split SHEET --tile WxH [OPTION]... [-o PATTERN]",
    "Cut the BMP file SHEET into its cells of W x H pixels, each written as a\n"
    "BMP file of its own at the sheet's depth, with the sheet's colour table.\n"
    "The cells must fill the sheet exactly, with the margin and spacing given.\n"
    "They are numbered from 0 row by row (or column by column), and cell N is\n"
    "written to PATTERN with N in its number field. Each file is complete or\n"
    "absent; an existing file is replaced only with --yes, or when the terminal\n"
    "says so.\n",
    "  --tile WxH         the cells' size in pixels, e.g. --tile 32x32\n"
    "  --margin N         the sheet's margin around the cells (default 0)\n"
    "  --spacing N        the pixels between cells (default 0);\n"
    "                     e.g. --tile 16x16 --margin 1 --spacing 2\n"
    "  --order O          rows (default): number the cells row by row; columns:\n"
    "                     column by column\n"
    "  -o PATTERN         the tiles' names: one number field, %d, or with a width\n"
    "                     and flags, as %04d (%% for a percent sign); default\n"
    "                     tile_%04d.bmp, e.g. -o 'out/frame_%03d.bmp'\n"
    "  --skip-empty       write no file for a cell of a single colour (the other\n"
    "                     cells keep their numbers)\n"
    "  --yes              replace existing files without asking\n"
    "  --help             show this help\n"
    "  --version          show the version\n",
    "0 split, 1 failure or not replaced, 2 usage error.\n",
};

namespace {

int usageError(std::string_view problem)
{
    writeMessage("tessera-cli split: " + std::string(problem) + "\n\n");
    writeMessage(commandHelpText(kSplitHelp));
    return kExitUsage;
}

enum class Request { Split, Help, Version };

// When parseSplitArguments returns Request::Split, sheet and tile are both set, and runSplit
// dereferences them without a test of its own. For Help and Version they may be empty.
struct SplitOptions {
    Request request = Request::Split;
    std::optional<std::string> sheet;
    std::optional<Size2> tile;
    SheetSpacing spacing;
    std::string pattern = "tile_%04d.bmp";
    bool skipEmpty = false;
    bool yes = false;
};

// Arguments are read left to right. --help and --version return at once, so nothing after them is
// examined, while an error before them is still thrown. A repeated option with a value keeps the
// last one.
SplitOptions parseSplitArguments(std::span<const std::string_view> args)
{
    SplitOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        // A lone - and an empty argument count as a SHEET name, as does everything after --. The
        // empty test comes before front(), which needs at least one character.
        if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
            if (options.sheet)
                throw UsageError("one SHEET is split at a time, and '" + escapedName(arg) + "' is a second");
            options.sheet = std::string(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.request = Request::Help;
            return options;
        } else if (arg == "--version") {
            options.request = Request::Version;
            return options;
        } else if (arg == "--skip-empty") {
            options.skipEmpty = true;
        } else if (arg == "--yes" || arg == "-y") {
            options.yes = true;
        } else if (arg == "--tile" || arg == "--margin" || arg == "--spacing" || arg == "--order" || arg == "-o") {
            if (i + 1 == args.size())
                throw UsageError(std::string(arg) + " needs a value");
            const auto value = args[++i];
            if (arg == "--tile") {
                options.tile = sizeValue(arg, value, kMaxGap);
            } else if (arg == "--margin") {
                options.spacing.margin = numberValue(arg, value, 0, kMaxGap);
            } else if (arg == "--spacing") {
                options.spacing.spacing = numberValue(arg, value, 0, kMaxGap);
            } else if (arg == "--order") {
                if (value != "rows" && value != "columns")
                    throw UsageError("--order takes rows or columns, not '" + escapedName(value) + "'");
                options.spacing.order = value == "rows" ? FillOrder::Rows : FillOrder::Columns;
            } else {
                // Kept as plain text; runSplit checks it by building the TilePattern.
                options.pattern = value;
            }
        } else {
            throw UsageError("unknown option '" + escapedName(arg) + "'");
        }
    }
    // Checked after the loop, since SHEET and --tile may come in either order.
    if (options.request == Request::Split) {
        if (!options.sheet)
            throw UsageError("no SHEET given");
        if (!options.tile)
            throw UsageError("--tile WxH is needed: the size of the sheet's cells");
    }
    return options;
}

// Whether existing tiles may be replaced: --yes, or the answer on the terminal.
bool mayReplace(const std::vector<std::string>& existing, bool yes)
{
    if (existing.empty() || yes)
        return true;
    const std::string first = escapedName(existing.front());
    // Input that is not a terminal, such as a pipe, is not read for an answer: the replacement is
    // refused, naming the first file and the option that allows it.
    if (!isTerminal(StandardStream::Input)) {
        writeMessage("tessera-cli split: " + first + " exists; not replaced without --yes\n");
        return false;
    }
    // Only the first name is shown: three existing files read as tile_0000.bmp and 2 more.
    const std::string which =
        existing.size() == 1 ? first : first + " and " + std::to_string(existing.size() - 1) + " more";
    writeMessage("tessera-cli split: " + which + ": " + std::string(joinText::kOverwrite) + " [y/n] ");
    // The question ends without a line break, so it is flushed before the read waits.
    std::fflush(stderr);
    std::string answer;
    // Reads one line. End of input with nothing typed leaves the answer empty, which counts as no,
    // as does any spelling not listed below, such as Yes.
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        answer += static_cast<char>(c);
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

}  // namespace

// Works in two stages. The arguments and the pattern are checked first; then the sheet's header
// gives the grid, the tile names are tested for existing files, and SplitSheet runs only once
// replacing is settled.
int runSplit(std::span<const std::string_view> args)
{
    SplitOptions options;
    std::optional<TilePattern> pattern;
    try {
        options = parseSplitArguments(args);
        if (options.request != Request::Split) {
            StandardOutput out;
            out.write(options.request == Request::Help ? commandHelpText(kSplitHelp) : versionText());
            return out.finish("tessera-cli split");
        }
        // Built inside this try, so a bad pattern is a usage error before the sheet is opened.
        pattern.emplace(options.pattern);
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    }

    ignoreBrokenPipe();
    try {
        const BitmapHeader sheet = probeBitmapFile(*options.sheet);
        // Cells of 16x16 with margin 1 and spacing 2 fill a 72 x 36 sheet: 2 + 4 * 16 + 3 * 2 = 72
        // and 2 + 2 * 16 + 2 = 36, so 4 columns and 2 rows.
        const auto grid = gridOf(sheet.width, sheet.height, options.tile->width, options.tile->height, options.spacing);
        if (!grid)
            throw UsageError("--tile " + std::to_string(options.tile->width) + "x" +
                             std::to_string(options.tile->height) + ": a sheet of " + std::to_string(sheet.width) +
                             " x " + std::to_string(sheet.height) +
                             " pixels is not a whole number of such cells with a margin of " +
                             std::to_string(options.spacing.margin) + " and spacing of " +
                             std::to_string(options.spacing.spacing));
        const auto cells = static_cast<std::size_t>(grid->columns * grid->rows);
        std::vector<std::string> existing;
        // Goes through all the names before SplitSheet is called, so that one question covers the
        // whole split. With 4 columns and 2 rows, n runs from 0 to 7. Cell contents are not looked
        // at here, so with --skip-empty the name of a single-coloured cell counts too.
        for (std::size_t n = 0; n < cells; ++n) {
            const std::string name = (*pattern)(n);
            if (!outputExists(name))
                continue;
            // A name that a split killed outright reserved is free again: nobody is asked about it.
            releaseAbandonedReservation(name);
            // Tested again because the release may have freed the name; only one still taken needs
            // the user's consent.
            if (outputExists(name))
                existing.push_back(name);
        }
        if (!mayReplace(existing, options.yes))
            return kExitFailure;

        SplitRequest request;
        request.sheetPath = *options.sheet;
        request.tileWidth = options.tile->width;
        request.tileHeight = options.tile->height;
        request.spacing = options.spacing;
        // Refers to the local pattern, which outlives the SplitSheet call below; a copy of this
        // function kept longer would dangle.
        request.tileName = [&pattern](std::size_t n) { return (*pattern)(n); };
        request.skipEmpty = options.skipEmpty;
        // When no existing file was found, nobody was asked, so replacing stays forbidden even if
        // one of the names appears in the meantime.
        request.replace = existing.empty() ? AtomicFile::Replace::Never : AtomicFile::Replace::Allowed;
        SplitSheet(request);
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    } catch (...) {
        // current_exception() gives the exception being handled, so the report has to be made
        // inside this handler.
        writeMessage(failureReport(std::current_exception()));
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tessera::cli
