// tessera-cli probe: what the file list would show for each file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/errors.h"
#include "cli/commands.h"
#include "core/error_text.h"
#include "core/image_probe.h"

namespace tessera::cli {
namespace {

constexpr std::string_view kProbeUsage =
    "Usage: tessera-cli probe FILE...\n"
    "For each FILE, one line: path, width, height and depth label, separated by tabs,\n"
    "as the file list shows them. A file that cannot be read is reported on standard\n"
    "error with the message the window would show, and the next file is probed.\n"
    "\n"
    "  --help   show this help\n"
    "  --       treat every following argument as a file\n"
    "\n"
    "Exit status: 0 every file probed, 1 some file failed, 2 usage error.\n";

void writeText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int runProbe(std::span<const std::string_view> args)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const auto arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            writeText(stdout, kProbeUsage);
            return kExitOk;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            std::fprintf(stderr, "tessera-cli probe: unknown option '%.*s'\n\n", static_cast<int>(arg.size()),
                         arg.data());
            writeText(stderr, kProbeUsage);
            return kExitUsage;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        writeText(stderr, "tessera-cli probe: no file given\n\n");
        writeText(stderr, kProbeUsage);
        return kExitUsage;
    }

    int status = kExitOk;
    for (const auto& file : files) {
        try {
            const auto entry = probeImageEntry(file);
            std::string line = entry.path;
            line += '\t';
            line += entry.width;
            line += '\t';
            line += entry.height;
            line += '\t';
            line += entry.depth;
            line += '\n';
            writeText(stdout, line);
        } catch (const Exception& failure) {
            std::fflush(stdout);  // keep the two streams in file order on a terminal
            writeText(stderr, errorBoxText(failure.what()) + "\n");
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tessera::cli
