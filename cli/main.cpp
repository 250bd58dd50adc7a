// tessera-cli: the command line front end on the same core as the window.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "bitmap/pending_files.h"
#include "cli/commands.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: tessera-cli COMMAND [OPTION]... FILE...\n"
    "Join BMP images of equal size into one BMP, or list what Tessera sees in BMP files.\n"
    "\n"
    "Commands:\n"
    "  probe FILE...    one line per file: path, width, height, depth label (tab-separated)\n"
    "  join [--wrap N] [--depth 32|24|16|15|8|4|1] [--yes] [-o OUT] IN...\n"
    "                   join the inputs in order into OUT (default OUTPUT.BMP)\n"
    "\n"
    "  --help           show this help (also: tessera-cli COMMAND --help)\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// Ctrl-C, a kill, a closed terminal: the output being written is given up with no
// file left behind. A signal the caller chose to ignore (nohup) stays ignored.
void stopCleanlyOnSignals()
{
    struct sigaction action {};
    action.sa_handler = tessera::stopForSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tessera::cli;
    stopCleanlyOnSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage.data(), stderr);
        return kExitUsage;
    }
    const auto command = args.front();
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage.data(), stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("tessera-cli %s\n", TESSERA_VERSION);
        return kExitOk;
    }
    if (command == "probe")
        return runProbe(rest);
    if (command == "join")
        return runJoin(rest);
    std::fprintf(stderr, "tessera-cli: unknown command '%.*s'\n\n%s", static_cast<int>(command.size()),
                 command.data(), kUsage.data());
    return kExitUsage;
}
