// tessera-cli join: the window's join on the command line. The list is built from
// the arguments and a --files-from list as the window builds it from a drop, and the
// same JoinImages runs, with the message boxes answered here.
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bitmap/bmp_writer.h"
#include "bitmap/output_bitmap.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/escaped_name.h"
#include "cli/failure_report.h"
#include "cli/input_sources.h"
#include "cli/usage_error.h"
#include "core/error_text.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "palette/palette_file.h"
#include "palette/shared_table.h"

namespace tessera::cli {

namespace {

const std::string kJoinOptions =
    "  --wrap N           start a new row after every N images (1 to " + std::to_string(kMaxWrapCount) +
    "); default:\n"
    "                     one row\n"
    "  --depth D          bits per pixel of OUT: 32 (default), 24, 16, 15, 8, 4 or 1\n"
    "  --palette P        the colour table at 8, 4 and 1 bits: fixed (default), the\n"
    "                     depth's standard table; adaptive, the picture's own\n"
    "                     colours when they fit, otherwise a table chosen for it;\n"
    "                     keep, the table the indexed inputs share (each the same\n"
    "                     as the longest, or its first entries), their indices\n"
    "                     copied as they are; or a palette FILE, written in its\n"
    "                     order, each pixel its nearest entry: JASC-PAL, RIFF PAL,\n"
    "                     GIMP GPL, Adobe ACT or a BMP's colour table, at most\n"
    "                     256, 16 or 2 entries (a file named fixed, adaptive or\n"
    "                     keep as ./NAME), e.g. --palette game.pal --depth 8\n"
    "  --transparent I    with keep or a palette FILE: entry I is taken only by\n"
    "                     pixels of exactly its colour and fills the cells no input\n"
    "                     covers, e.g. --palette keep --transparent 0 (an Adobe ACT's\n"
    "                     own transparent entry applies unless this is given)\n"
    "  --dither [KIND]    below 24 bits: floyd-steinberg (the default) diffuses each\n"
    "                     pixel's colour error over its neighbours, so areas keep\n"
    "                     their colour; ordered gives fixed patterns (Bayer 8 x 8)\n"
    "                     for e-paper and printers, e.g. --dither ordered --depth 1\n"
    "  -o OUT             the output file; default: OUTPUT.BMP in the current folder\n"
    "  --yes              replace an existing OUT without asking; without a terminal\n"
    "                     to ask on, an existing OUT is otherwise left alone\n"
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
    PaletteChoice palette = PaletteChoice::Fixed;
    std::string paletteFile;  // with PaletteChoice::Given
    std::optional<long> transparent;
    bool dither = false;
    bool orderedDither = false;
    bool yes = false;
    std::string output = "OUTPUT.BMP";
    InputSources sources;
};

// A whole decimal number; none for anything else.
std::optional<long> number(std::string_view text)
{
    long value = 0;
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// Reads the arguments into options; raises UsageError for what cannot be carried out.
Options parseJoinArguments(std::span<const std::string_view> args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options.sources.take(args, i))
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
        } else if (arg == "--dither") {
            options.dither = true;
            // The kind is optional: only these words are taken as one.
            if (i + 1 < args.size() && (args[i + 1] == "ordered" || args[i + 1] == "floyd-steinberg"))
                options.orderedDither = args[++i] == "ordered";
        } else if (arg == "--transparent") {
            if (i + 1 == args.size())
                throw UsageError("--transparent needs a value");
            const auto value = args[++i];
            const auto index = number(value);
            if (!index || *index > 255)
                throw UsageError("--transparent takes an entry from 0 to 255, not '" + escapedName(value) + "'");
            options.transparent = *index;
        } else if (arg == "--wrap" || arg == "--depth" || arg == "--palette" || arg == "-o") {
            if (i + 1 == args.size())
                throw UsageError(std::string(arg) + " needs a value");
            const auto value = args[++i];
            if (arg == "-o") {
                options.output = value;
            } else if (arg == "--palette") {
                options.paletteFile.clear();
                if (value == "fixed") {
                    options.palette = PaletteChoice::Fixed;
                } else if (value == "adaptive") {
                    options.palette = PaletteChoice::Adaptive;
                } else if (value == "keep") {
                    options.palette = PaletteChoice::Kept;
                } else if (value.empty()) {
                    throw UsageError("--palette takes fixed, adaptive, keep or a palette file, not ''");
                } else {
                    options.palette = PaletteChoice::Given;
                    options.paletteFile = value;
                }
            } else if (arg == "--depth") {
                const auto format = formatForDepth(value);
                if (!format)
                    throw UsageError("--depth takes 32, 24, 16, 15, 8, 4 or 1, not '" + std::string(value) + "'");
                options.format = *format;
            } else {
                const auto count = number(value);
                if (!count || *count < 1 || *count > kMaxWrapCount)
                    throw UsageError("--wrap takes a number from 1 to " + std::to_string(kMaxWrapCount) + ", not '" +
                                     std::string(value) + "'");
                options.wrap = {true, *count};
            }
        } else {
            throw UsageError("unknown option '" + escapedName(arg) + "'");
        }
    }
    return options;
}

std::string paletteOption(const Options& options)
{
    return options.palette == PaletteChoice::Kept ? "--palette keep" : "--palette " + escapedName(options.paletteFile);
}

// The colours the palette options ask for.
struct PaletteRequest {
    PaletteChoice palette = PaletteChoice::Fixed;
    std::vector<RgbQuad> givenTable;
    std::optional<std::uint8_t> reservedEntry;
};

// The palette options, checked against each other and against the depth; a palette
// file is read here. Raises UsageError for what cannot be served, and a palette file's
// own failures (it cannot be opened, a broken BMP).
PaletteRequest paletteRequest(const Options& options)
{
    PaletteRequest request{options.palette, {}, {}};
    const bool ownTable = options.palette == PaletteChoice::Given || options.palette == PaletteChoice::Kept;
    if (options.transparent && !ownTable)
        throw UsageError("--transparent needs --palette keep or --palette FILE, whose entries it names");
    if (!ownTable)
        return request;
    const unsigned bits = bitsPerPixel(options.format);
    if (bits > 8)
        throw UsageError(paletteOption(options) + " applies to --depth 8, 4 or 1, not " + std::to_string(bits));
    if (options.palette == PaletteChoice::Kept) {
        if (options.dither)
            throw UsageError("--dither does not apply to --palette keep, whose indices are copied as they are");
        if (options.transparent)
            request.reservedEntry = static_cast<std::uint8_t>(*options.transparent);
        return request;
    }
    PaletteFile palette;
    try {
        palette = readPaletteFile(options.paletteFile);
    } catch (const PaletteFileError& problem) {
        throw UsageError(paletteOption(options) + ": " + problem.what());
    }
    const std::size_t room = std::size_t{1} << bits;
    if (palette.entries.size() > room)
        throw UsageError(paletteOption(options) + ": " + std::to_string(palette.entries.size()) +
                         " colours; --depth " + std::to_string(bits) + " holds at most " + std::to_string(room));
    const auto transparent = options.transparent ? std::optional<std::size_t>(*options.transparent)
                                                 : palette.transparentIndex;
    if (transparent) {
        if (*transparent >= palette.entries.size())
            throw UsageError("--transparent " + std::to_string(*transparent) + ": " + paletteOption(options) +
                             " has " + std::to_string(palette.entries.size()) + " entries");
        if (palette.entries.size() < 2)
            throw UsageError("--transparent needs a palette of two colours or more: the others are for the pixels");
        request.reservedEntry = static_cast<std::uint8_t>(*transparent);
    }
    request.givenTable = std::move(palette.entries);
    return request;
}

// The output's size as its header will give it: "W x H pixels, N bytes"; empty for an
// output no BMP can describe, which the join refuses.
std::string outputSizeText(const LayoutFields& fields, PixelFormat format)
{
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (fields.outputWidth > kMaxSide || fields.outputHeight > kMaxSide)
        return {};
    Bitmap shape;
    setPixelFormat(shape, format);
    shape.width = static_cast<std::int32_t>(fields.outputWidth);
    shape.height = static_cast<std::int32_t>(fields.outputHeight);
    return std::to_string(shape.width) + " x " + std::to_string(shape.height) + " pixels, " +
           std::to_string(bitmapFileSize(shape)) + " bytes";
}

// Message boxes on a terminal: reports to standard output, failures and warnings
// to standard error as the error box words them, the overwrite question asked on
// the terminal, and a progress line while a long join runs.
class TerminalHost : public JoinHost {
public:
    TerminalHost(StandardOutput& out, std::string output, bool yes)
        : out_(out), output_(std::move(output)), yes_(yes), progressShown_(isatty(STDERR_FILENO) == 1)
    {
    }

    int messageBox(const std::string& text, const std::string& /*caption*/, int flags) override
    {
        clearProgress();
        if (flags & mb::YESNO)
            return ask(text);
        const int icon = flags & 0xF0;
        if (icon == mb::ICONERROR || icon == mb::ICONWARNING) {
            writeMessage(errorBoxText(text) + "\n");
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

private:
    int ask(const std::string& question)
    {
        if (yes_)
            return IDYES;
        if (isatty(STDIN_FILENO) != 1) {
            writeMessage("tessera-cli join: " + escapedName(output_) + " exists; not replaced without --yes\n");
            return IDNO;
        }
        writeMessage(question + " [y/n] ");
        std::fflush(stderr);
        std::string answer;
        for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
            answer += static_cast<char>(c);
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" ? IDYES : IDNO;
    }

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
    std::vector<std::string> inputs;
    try {
        options = parseJoinArguments(args);
        if (options.request != Request::Join) {
            out.write(options.request == Request::Help ? commandHelpText(kJoinHelp) : versionText());
            return out.finish("tessera-cli join");
        }
        if (options.sources.nullSeparated() && !options.sources.hasList())
            throw UsageError("-0 applies to the list of --files-from, and none is given");
        inputs = options.sources.paths();
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    }
    if (inputs.empty())
        return usageError("no input file given");
    PaletteRequest colours;
    try {
        colours = paletteRequest(options);
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    } catch (...) {
        writeMessage(failureReport(std::current_exception()));
        return kExitFailure;
    }

    // Once the output is in place the join has succeeded: a reader that went away
    // must not turn the report of it into a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TerminalHost host(out, options.output, options.yes);
    JoinOutcome outcome = JoinOutcome::NotReplaced;
    try {
        ImageList list;
        for (const auto& input : inputs)
            AddImageFile(list, input);
        LayoutFields fields;
        const ViewState view = RefreshState(list, options.wrap, fields);
        if (!view.runEnabled) {
            writeMessage(view.panel0 + "\n");
            return kExitFailure;
        }
        host.announce(outputSizeText(fields, options.format));
        JoinRequest request{list, options.wrap, fields, options.format, options.output};
        request.palette = colours.palette;
        request.givenTable = colours.givenTable;
        request.reservedEntry = colours.reservedEntry;
        request.dither = options.dither;
        request.orderedDither = options.orderedDither;
        outcome = JoinImages(request, host);
    } catch (const SharedTableError& problem) {
        // The inputs cannot be served as asked: a usage error, though only the inputs tell.
        host.clearProgress();
        const std::string subject = problem.input().empty() ? "--transparent " + std::to_string(*options.transparent)
                                                             : "--palette keep: " + escapedName(problem.input());
        writeMessage("tessera-cli join: " + subject + ": " + problem.what() + "\n");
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
