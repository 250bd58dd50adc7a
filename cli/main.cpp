// tessera-cli: the command line front end on the same core as the window.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/escaped_name.h"
#include "cli/failure_report.h"
#include "files/console.h"
#include "files/fresh_memory.h"
#include "files/open_file_budget.h"
#include "core/error_text.h"
#include "files/pending_files.h"

namespace {

using namespace tessera::cli;

// Every command's synopsis, summary and options: the whole of tessera-cli on one page.
std::string usageText()
{
    std::string text = "Usage: ";
    text += kJoinHelp.synopsis;
    text += "\n  or:  ";
    text += kSplitHelp.synopsis;
    text += "\n  or:  ";
    text += kProbeHelp.synopsis;
    text +=
        "\n  or:  tessera-cli --help | --version\n"
        "Join BMP images of equal size into one BMP, cut a sheet back into its tiles, or\n"
        "list what Tessera sees in BMP files. Each command shows its own part of this\n"
        "help with COMMAND --help.\n";
    for (const auto* help : {&kJoinHelp, &kSplitHelp, &kProbeHelp}) {
        text += '\n';
        text += commandSectionText(*help);
    }
    return text;
}

int run(const std::vector<std::string_view>& args)
{
    if (args.empty()) {
        writeMessage(usageText());
        return kExitUsage;
    }
    const auto command = args.front();
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (command == "probe")
        return runProbe(rest);
    if (command == "join")
        return runJoin(rest);
    if (command == "split")
        return runSplit(rest);
    if (command == "--help" || command == "-h" || command == "--version") {
        StandardOutput out;
        out.write(command == "--version" ? versionText() : usageText());
        return out.finish("tessera-cli");
    }
    writeMessage("tessera-cli: unknown command '" + escapedName(command) + "'\n\n" + usageText());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    // Ctrl-C, a kill, a closed terminal: the output being written is given up with no
    // file left behind. One that comes while the output is given its name waits for
    // that: the join has then succeeded, and says so.
    tessera::stopOnInterrupts(tessera::stopForSignal);
    tessera::prepareStandardStreams();
    // A join of many inputs keeps as many open as the system lets it.
    tessera::raiseOpenFileLimit();
    tessera::installFreshMemoryAdvice();
    // The commands report their own failures; what reaches here was not foreseen
    // (a thread that cannot start, memory running out outside the reader), and
    // still ends with a message rather than an abort.
    try {
        const std::vector<std::string> arguments = tessera::programArguments(argc, argv);
        return run({arguments.begin(), arguments.end()});
    } catch (...) {
        writeMessage(failureReport(std::current_exception()));
    }
    return kExitFailure;
}
