// tessera-cli join: the window's join on the command line. The list is built from
// the arguments as the window builds it from a drop, and the same JoinImages runs,
// with the message boxes answered here.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bitmap/errors.h"
#include "cli/commands.h"
#include "core/error_text.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "core/layout_state.h"

namespace tessera::cli {
namespace {

constexpr std::string_view kJoinUsage =
    "Usage: tessera-cli join [--wrap N] [--depth 32|24|16|15|8|4|1] [--yes] [-o OUT] IN...\n"
    "Join the BMP files IN, all of one size, in the order given, into the BMP file OUT.\n"
    "\n"
    "  --wrap N     start a new row after every N images (1 to 999); default: one row\n"
    "  --depth D    bits per pixel of OUT: 32 (default), 24, 16, 15, 8, 4 or 1\n"
    "  -o OUT       the output file; default: OUTPUT.BMP in the current folder\n"
    "  --yes        replace an existing OUT without asking; without a terminal to ask\n"
    "               on, an existing OUT is otherwise left alone\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "  --           treat every following argument as an input file\n"
    "\n"
    "Exit status: 0 joined, 1 failure or not overwritten, 2 usage error.\n";

constexpr int kMaxWrap = 999;  // the window's spin edit goes no further

void writeText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

int usageError(std::string_view problem)
{
    writeText(stderr, "tessera-cli join: ");
    writeText(stderr, problem);
    writeText(stderr, "\n\n");
    writeText(stderr, kJoinUsage);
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

struct Options {
    WrapSettings wrap;
    PixelFormat format = PixelFormat::Bit32;
    bool yes = false;
    std::string output = "OUTPUT.BMP";
    std::vector<std::string> inputs;
};

// Message boxes on a terminal: reports to standard output, failures and warnings
// to standard error as the error box words them, the overwrite question asked on
// the terminal, and a progress line while a long join runs.
class TerminalHost : public JoinHost {
public:
    TerminalHost(std::string output, bool yes)
        : output_(std::move(output)), yes_(yes), progressShown_(isatty(STDERR_FILENO) == 1)
    {
    }

    int messageBox(const std::string& text, const std::string& /*caption*/, int flags) override
    {
        clearProgress();
        if (flags & mb::YESNO)
            return ask(text);
        const int icon = flags & 0xF0;
        if (icon == mb::ICONERROR || icon == mb::ICONWARNING) {
            writeText(stderr, errorBoxText(text) + "\n");
        } else {
            writeText(stdout, text + "\n");
            std::fflush(stdout);
        }
        return IDOK;
    }

    // There is no preview on the command line.
    void showPreview(const std::string&) override {}

    void progress(std::size_t done, std::size_t total) override
    {
        if (!progressShown_)
            return;
        // Only a join that takes a while shows its progress, at most ten times a second.
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::milliseconds(300) || now - lastShown_ < std::chrono::milliseconds(100))
            return;
        lastShown_ = now;
        std::fprintf(stderr, "\rtessera-cli join: %zu of %zu images", done, total);
        std::fflush(stderr);
        lineOpen_ = true;
    }

    void clearProgress()
    {
        if (!lineOpen_)
            return;
        writeText(stderr, "\r\033[K");
        lineOpen_ = false;
    }

private:
    int ask(const std::string& question)
    {
        if (yes_)
            return IDYES;
        if (isatty(STDIN_FILENO) != 1) {
            writeText(stderr, "tessera-cli join: " + output_ + " exists; not replaced without --yes\n");
            return IDNO;
        }
        writeText(stderr, question + " [y/n] ");
        std::fflush(stderr);
        std::string answer;
        for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
            answer += static_cast<char>(c);
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" ? IDYES : IDNO;
    }

    std::string output_;
    bool yes_;
    bool progressShown_;
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace

int runJoin(std::span<const std::string_view> args)
{
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
            options.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            writeText(stdout, kJoinUsage);
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("tessera-cli %s\n", TESSERA_VERSION);
            return kExitOk;
        } else if (arg == "--yes" || arg == "-y") {
            options.yes = true;
        } else if (arg == "--wrap" || arg == "--depth" || arg == "-o") {
            if (i + 1 == args.size())
                return usageError(std::string(arg) + " needs a value");
            const auto value = args[++i];
            if (arg == "-o") {
                options.output = value;
            } else if (arg == "--depth") {
                const auto format = formatForDepth(value);
                if (!format)
                    return usageError("--depth takes 32, 24, 16, 15, 8, 4 or 1, not '" + std::string(value) + "'");
                options.format = *format;
            } else {
                long count = 0;
                const auto end = value.data() + value.size();
                const auto [stop, error] = std::from_chars(value.data(), end, count);
                if (error != std::errc{} || stop != end || count < 1 || count > kMaxWrap)
                    return usageError("--wrap takes a number from 1 to 999, not '" + std::string(value) + "'");
                options.wrap = {true, count};
            }
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (options.inputs.empty())
        return usageError("no input file given");

    TerminalHost host(options.output, options.yes);
    JoinOutcome outcome = JoinOutcome::NotReplaced;
    try {
        ImageList list;
        for (const auto& input : options.inputs)
            AddImageFile(list, input);
        LayoutFields fields;
        const ViewState view = RefreshState(list, options.wrap, fields);
        if (!view.runEnabled) {
            writeText(stderr, view.panel0 + "\n");
            return kExitFailure;
        }
        outcome = JoinImages({list, options.wrap, fields, options.format, options.output}, host);
    } catch (const Exception& failure) {
        host.clearProgress();
        writeText(stderr, errorBoxText(failure.what()) + "\n");
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        host.clearProgress();
        writeText(stderr, errorBoxText(messages::kOutOfMemory) + "\n");
        return kExitFailure;
    }
    host.clearProgress();
    return outcome == JoinOutcome::Joined ? kExitOk : kExitFailure;
}

}  // namespace tessera::cli
