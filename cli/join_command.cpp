// tessera-cli join: the window's join on the command line. The list is built from
// the arguments and a --files-from list as the window builds it from a drop, and the
// same JoinImages runs, with the message boxes answered here.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/escaped_name.h"
#include "cli/failure_report.h"
#include "cli/input_sources.h"
#include "cli/palette_options.h"
#include "cli/sheet_options.h"
#include "cli/usage_error.h"
#include "core/error_text.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "core/opened_inputs.h"
#include "core/strip_join.h"
#include "core/tile_map.h"
#include "files/abandoned_temporaries.h"
#include "files/console.h"
#include "files/output_path.h"
#include "files/scratch_file.h"

namespace tessera::cli {

namespace {

const std::string kJoinOptions =
    "  --wrap N           start a new row after every N images (1 to " + std::to_string(kMaxWrapCount) +
    "); default:\n"
    "                     one row\n"
    "  --depth D          bits per pixel of OUT: 32 (default), 24, 16, 15, 8, 4 or 1\n" +
    std::string(kPaletteOptionsHelp) +
    "  -o OUT             the output file; default: OUTPUT.BMP in the current folder\n" +
    std::string(kSheetOptionsHelp) +
    "  --yes              replace an existing OUT (and MAP) without asking; without\n"
    "                     a terminal to ask on, an existing one is otherwise left\n"
    "                     alone\n"
    "  --files-from LIST  also join the files named in LIST, one per line, after\n"
    "                     those given as arguments; LIST - is standard input\n"
    "  -0, --null         the names in LIST end with a NUL byte (find -print0)\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "  --                 treat every following argument as an input file\n";

}  // namespace

const CommandHelp kJoinHelp{
    "join",
    "tessera-cli join [OPTION]... [-o OUT] IN...",
    "Join the BMP files IN, all of one size, in the order given, into\n"
    "the BMP file OUT. Once OUT is written the join has succeeded, even if its report\n"
    "cannot be shown. A picture's size is what its header says, whatever the file\n"
    "holds (rows it lacks are blank): a few small files can stand for a picture of\n"
    "gigabytes. On a terminal the output's size is shown before it is written.\n",
    kJoinOptions,
    "0 joined, 1 failure or not replaced, 2 usage error.\n",
};

namespace {

int usageError(std::string_view problem)
{
    writeMessage("tessera-cli join: " + std::string(problem) + "\n\n");
    writeMessage(commandHelpText(kJoinHelp));
    return kExitUsage;
}

// The output format for a number of bits; none when there is no such depth.
std::optional<PixelFormat> formatForDepth(std::string_view bits)
{
    constexpr struct {
        std::string_view bits;
        PixelFormat format;
    } kDepths[] = {
        {"32", PixelFormat::Bit32}, {"24", PixelFormat::Bit24}, {"16", PixelFormat::Bit16}, {"15", PixelFormat::Bit15},
        {"8", PixelFormat::Bit8},   {"4", PixelFormat::Bit4},   {"1", PixelFormat::Bit1},
    };
    for (const auto& depth : kDepths)
        if (bits == depth.bits)
            return depth.format;
    return std::nullopt;
}

enum class Request { Join, Help, Version };

struct Options {
    Request request = Request::Join;
    WrapSettings wrap;
    PixelFormat format = PixelFormat::Bit32;
    PaletteOptions colours;
    bool yes = false;
    std::string output = "OUTPUT.BMP";
    InputSources sources;
    SheetOptions sheet;
    bool wrapGiven = false;
};

// Reads the arguments into options; raises UsageError for what cannot be carried out.
Options parseJoinArguments(std::span<const std::string_view> args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options.sources.take(args, i) || options.sheet.take(args, i) || options.colours.take(args, i))
            continue;
        const auto arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.request = Request::Help;
            return options;
        } else if (arg == "--version") {
            options.request = Request::Version;
            return options;
        } else if (arg == "--yes" || arg == "-y") {
            options.yes = true;
        } else if (arg == "--wrap" || arg == "--depth" || arg == "-o") {
            if (i + 1 == args.size())
                throw UsageError(std::string(arg) + " needs a value");
            const auto value = args[++i];
            if (arg == "-o") {
                options.output = value;
            } else if (arg == "--depth") {
                const auto format = formatForDepth(value);
                if (!format)
                    throw UsageError("--depth takes 32, 24, 16, 15, 8, 4 or 1, not '" + std::string(value) + "'");
                options.format = *format;
            } else {
                long count = 0;
                const auto end = value.data() + value.size();
                const auto [stop, error] = std::from_chars(value.data(), end, count);
                if (error != std::errc{} || stop != end || count < 1 || count > kMaxWrapCount)
                    throw UsageError("--wrap takes a number from 1 to " + std::to_string(kMaxWrapCount) + ", not '" +
                                     std::string(value) + "'");
                options.wrap = {true, count};
                options.wrapGiven = true;
            }
        } else {
            throw UsageError("unknown option '" + escapedName(arg) + "'");
        }
    }
    if (options.sheet.runLength && options.format != PixelFormat::Bit8 && options.format != PixelFormat::Bit4)
        throw UsageError("--rle writes run-length data at 8 or 4 bits, not at " +
                         std::to_string(bitsPerPixel(options.format)));
    if (options.sheet.runLength && options.sheet.topDown)
        throw UsageError("--rle and --rows top-down: run-length data is stored bottom-up");
    if (options.wrapGiven && options.sheet.maxWidth)
        throw UsageError("--max-width and --wrap both give the tiles to a row: give one of them");
    return options;
}

// The output's size as its header will give it: "W x H pixels, N bytes", and the room
// its scratch files take in TMPDIR where they take any; empty for an output no BMP can
// describe, which the join refuses.
std::string outputSizeText(const SheetLayout& layout, PixelFormat format, std::uint64_t scratchBytes)
{
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (layout.outputWidth() > kMaxSide || layout.outputHeight() > kMaxSide)
        return {};
    Bitmap shape;
    setPixelFormat(shape, format);
    shape.width = static_cast<std::int32_t>(layout.outputWidth());
    shape.height = static_cast<std::int32_t>(layout.outputHeight());
    std::string text = std::to_string(shape.width) + " x " + std::to_string(shape.height) + " pixels, " +
                       std::to_string(bitmapFileSize(shape)) + " bytes";
    if (scratchBytes > 0)
        text += ", and up to " + std::to_string(scratchBytes) + " bytes of scratch space in " +
                escapedName(scratchFolder());
    return text;
}

// Message boxes on a terminal: reports to standard output, failures and warnings
// to standard error as the error box words them, the overwrite question asked on
// the terminal, and a progress line while a long join runs.
class TerminalHost : public JoinHost {
public:
    TerminalHost(StandardOutput& out, std::string output, bool yes)
        : out_(out), output_(std::move(output)), yes_(yes), progressShown_(isTerminal(StandardStream::Error))
    {
    }

    int messageBox(const std::string& text, const std::string& /*caption*/, int flags) override
    {
        clearProgress();
        if (flags & mb::YESNO)
            return ask(text, output_);
        const int icon = flags & 0xF0;
        if (icon == mb::ICONERROR || icon == mb::ICONWARNING) {
            writeMessage("tessera-cli: " + errorBoxText(text) + "\n");
        } else {
            out_.write(text + "\n");
            out_.flush();
        }
        return IDOK;
    }

    // There is no preview on the command line.
    void showPreview(const std::string&) override {}

    void outputMoved(const std::string& given, const std::string& now) override
    {
        clearProgress();
        writeMessage("tessera-cli join: " + escapedName(given) + ": the folder was moved during the join; the output is " +
                     escapedName(now) + "\n");
    }

    void outputUntraced(const std::string& given) override
    {
        clearProgress();
        writeMessage("tessera-cli join: " + escapedName(given) +
                     ": the folder was moved during the join; where the output is now cannot be told\n");
    }

    void progress(std::size_t done, std::size_t total) override
    {
        if (!progressShown_)
            return;
        // Only a join that takes a while shows its progress, at most ten times a second.
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::milliseconds(300) || now - lastShown_ < std::chrono::milliseconds(100))
            return;
        lastShown_ = now;
        writeMessage("\rtessera-cli join: " + size_ + "; " + std::to_string(done) + " of " + std::to_string(total) +
                     " images");
        std::fflush(stderr);
        lineOpen_ = true;
    }

    // Shows the output's size on the progress line before anything is written: the
    // size comes from the inputs' headers, and a few small files can stand for a
    // picture of gigabytes.
    void announce(std::string size)
    {
        size_ = std::move(size);
        if (!progressShown_ || size_.empty())
            return;
        writeMessage("\rtessera-cli join: " + size_);
        std::fflush(stderr);
        lineOpen_ = true;
    }

    void clearProgress()
    {
        if (!lineOpen_)
            return;
        writeMessage("\r\033[K");
        lineOpen_ = false;
    }

    // Whether `path` may be replaced: --yes, or the answer on the terminal.
    int ask(const std::string& question, const std::string& path)
    {
        if (yes_)
            return IDYES;
        if (!isTerminal(StandardStream::Input)) {
            writeMessage("tessera-cli join: " + escapedName(path) + " exists; not replaced without --yes\n");
            return IDNO;
        }
        writeMessage((path == output_ ? question : escapedName(path) + ": " + question) + " [y/n] ");
        std::fflush(stderr);
        std::string answer;
        for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
            answer += static_cast<char>(c);
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" ? IDYES : IDNO;
    }

private:
    StandardOutput& out_;
    std::string output_;
    bool yes_;
    bool progressShown_;
    bool lineOpen_ = false;
    std::string size_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace

int runJoin(std::span<const std::string_view> args)
{
    StandardOutput out;
    Options options;
    std::optional<InputPaths> inputs;
    try {
        options = parseJoinArguments(args);
        if (options.request != Request::Join) {
            out.write(options.request == Request::Help ? commandHelpText(kJoinHelp) : versionText());
            return out.finish("tessera-cli join");
        }
        if (options.sources.nullSeparated() && !options.sources.hasList())
            throw UsageError("-0 applies to the list of --files-from, and none is given");
        inputs.emplace(options.sources);
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    } catch (const Exception&) {
        writeMessage(failureReport(std::current_exception()));  // the list cannot be read
        return kExitFailure;
    }
    PaletteRequest colours;
    try {
        colours = options.colours.request(options.format);
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    } catch (...) {
        writeMessage(failureReport(std::current_exception()));  // the palette file cannot be read
        return kExitFailure;
    }

    // Once the output is in place the join has succeeded: a reader that went away
    // must not turn the report of it into a death by SIGPIPE.
    ignoreBrokenPipe();
    TerminalHost host(out, options.output, options.yes);
    JoinOutcome outcome = JoinOutcome::NotReplaced;
    try {
        // The join follows the listing at once: the readers the listing opened stay
        // open for it, which then neither opens nor parses those inputs again.
        ImageList list;
        OpenedInputs opened;
        opened.addEvery(list, [&] { return inputs->next(); });
        if (list.count() == 0)
            return usageError("no input file given");
        LayoutFields fields;
        const ViewState view = RefreshState(list, options.wrap, fields);
        if (!view.runEnabled) {
            writeMessage("tessera-cli: " + view.panel0 + "\n");
            return kExitFailure;
        }
        WrapSettings wrap = options.wrap;
        if (options.sheet.maxWidth)
            // At most kMaxGap columns, which a long holds on Windows too.
            wrap = {true, static_cast<long>(
                              columnsWithin(*options.sheet.maxWidth, fields.tileWidth, options.sheet.spacing))};
        JoinRequest request{list, wrap, fields, options.format, options.output};
        request.sheet = options.sheet.spacing;
        request.fill = options.sheet.fill;
        request.topDown = options.sheet.topDown;
        request.runLength = options.sheet.runLength;
        request.opened = &opened;
        colours.applyTo(request);
        const SheetLayout layout = sheetLayout(request);
        // The map is made before the join, which a map that cannot be written then
        // never starts, and takes its name only once the sheet has its own.
        std::optional<TileMap> map;
        if (options.sheet.mapPath) {
            auto replace = AtomicFile::Replace::Never;
            releaseAbandonedReservation(*options.sheet.mapPath);  // a name a killed join reserved is free
            if (outputExists(*options.sheet.mapPath)) {
                if (host.ask(std::string(joinText::kOverwrite), *options.sheet.mapPath) != IDYES)
                    return kExitFailure;
                replace = AtomicFile::Replace::Allowed;
            }
            map.emplace(*options.sheet.mapPath, *tileMapFormatOf(*options.sheet.mapPath), list, layout, replace);
        }
        host.announce(outputSizeText(layout, options.format, joinScratchBytes(request)));
        outcome = JoinImages(request, host);
        if (map && outcome == JoinOutcome::Joined)
            map->commit();
    } catch (const UsageError& problem) {
        host.clearProgress();
        return usageError(problem.what());
    } catch (const SharedTableError& problem) {
        // The inputs cannot be served as asked: a usage error, though only they tell.
        host.clearProgress();
        writeMessage("tessera-cli join: " + options.colours.problemText(problem) + "\n");
        return kExitUsage;
    } catch (...) {
        host.clearProgress();
        writeMessage(failureReport(std::current_exception()));
        return kExitFailure;
    }
    host.clearProgress();
    return outcome == JoinOutcome::Joined ? kExitOk : kExitFailure;
}

}  // namespace tessera::cli
