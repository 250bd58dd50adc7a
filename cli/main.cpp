// tessera-cli: the command line front end on the same core as the window.
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/errors.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "core/error_text.h"

namespace {

using namespace tessera::cli;

constexpr std::string_view kUsage =
    "Usage: tessera-cli COMMAND [OPTION]... FILE...\n"
    "Join BMP images of equal size into one BMP, or list what Tessera sees in BMP files.\n"
    "\n"
    "Commands:\n"
    "  probe FILE...    one line per file: path, width, height, depth label (tab-separated)\n"
    "  join [--wrap N] [--depth 32|24|16|15|8|4|1] [--yes] [-o OUT] IN...\n"
    "                   join the inputs in order into OUT (default OUTPUT.BMP)\n"
    "\n"
    "Both commands also take their files from a list: --files-from LIST, one path per\n"
    "line, or with -0 each ended by a NUL byte (find -print0); LIST - is standard input.\n"
    "\n"
    "  --help           show this help (also: tessera-cli COMMAND --help)\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

int run(const std::vector<std::string_view>& args)
{
    if (args.empty()) {
        writeMessage(kUsage);
        return kExitUsage;
    }
    const auto command = args.front();
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (command == "probe")
        return runProbe(rest);
    if (command == "join")
        return runJoin(rest);
    if (command == "--help" || command == "-h" || command == "--version") {
        StandardOutput out;
        out.write(command == "--version" ? versionText() : std::string(kUsage));
        return out.finish("tessera-cli");
    }
    writeMessage("tessera-cli: unknown command '" + std::string(command) + "'\n\n" + std::string(kUsage));
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    // The commands report their own failures; what reaches here was not foreseen
    // (a thread that cannot start, memory running out outside the reader), and
    // still ends with a message rather than an abort.
    try {
        return run({argv + 1, argv + argc});
    } catch (const tessera::Exception& failure) {
        writeMessage(tessera::errorBoxText(failure.what()) + "\n");
    } catch (const std::bad_alloc&) {
        writeMessage(tessera::errorBoxText(tessera::messages::kOutOfMemory) + "\n");
    } catch (const std::exception& failure) {
        writeMessage(std::string("tessera-cli: ") + failure.what() + "\n");
    } catch (...) {
        writeMessage("tessera-cli: stopped by an unexpected failure\n");
    }
    return kExitFailure;
}
