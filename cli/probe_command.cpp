// tessera-cli probe: what the file list would show for each file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/errors.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/escaped_name.h"
#include "cli/failure_report.h"
#include "cli/input_sources.h"
#include "cli/usage_error.h"
#include "core/image_probe.h"

namespace tessera::cli {

const CommandHelp kProbeHelp{
    "probe",
    "tessera-cli probe [OPTION]... FILE...",
    "For each FILE, one line: path, width, height and depth label,\n"
    "separated by tabs, as the file list shows them. A file that cannot be read is\n"
    "reported on standard error with the message the window would show, and the next\n"
    "file is probed. In a path, a backslash is written as \\\\, a tab, line feed or\n"
    "carriage return as \\t, \\n or \\r, and any other control character as \\xHH,\n"
    "so that every line is one file. On Windows, where the backslash separates a\n"
    "path's parts and no file name holds a control character, it stays as it is.\n",
    "  --files-from LIST  also probe the files named in LIST, one per line, after\n"
    "                     those given as arguments; LIST - is standard input\n"
    "  -0, --null         the names in LIST end with a NUL byte (find -print0), and\n"
    "                     each output line ends with a NUL byte instead of a line\n"
    "                     break, its path written as it is\n"
    "  --help             show this help\n"
    "  --                 treat every following argument as a file\n",
    "0 every file probed, 1 some file failed or the\n"
    "output could not be written, 2 usage error.\n",
};

namespace {

// help is kept apart from the sources so that runProbe() can answer it before asking for any
// paths.
struct ProbeOptions {
    InputSources sources;
    bool help = false;
};

// Parsing goes on after --help, so a later argument that nothing accepts is still a usage error.
ProbeOptions parseProbeArguments(std::span<const std::string_view> args)
{
    ProbeOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The shared source options get the first look at each argument; only what take() declines
        // is matched against this command's own.
        if (options.sources.take(args, i))
            continue;
        if (args[i] == "--help" || args[i] == "-h")
            options.help = true;
        else
            throw UsageError("unknown option '" + escapedName(args[i]) + "'");
    }
    return options;
}

// One record: the list's four texts, tab-separated. Only the path can hold a tab or
// a line break: in lines it is escaped; NUL-ended records carry it as it is.
std::string record(const ImageEntry& entry, bool nullEnded)
{
    // Path "a.bmp", width "640", height "480" and depth " 8bit" give "a.bmp\t640\t480\t 8bit\n";
    // the label's leading space is kept.
    std::string text = nullEnded ? entry.path : escapedName(entry.path);
    for (const auto* field : {&entry.width, &entry.height, &entry.depth}) {
        text += '\t';
        text += *field;
    }
    text += nullEnded ? '\0' : '\n';
    return text;
}

int usageError(std::string_view problem)
{
    writeMessage("tessera-cli probe: " + std::string(problem) + "\n\n");
    writeMessage(commandHelpText(kProbeHelp));
    return kExitUsage;
}

// The next file to probe; none when the list ends, or fails to give one, which
// fails the command after what it gave was probed.
std::optional<std::string> nextFile(InputPaths& files, StandardOutput& out, int& status)
{
    try {
        return files.next();
    } catch (const Exception&) {
        out.flush();
        writeMessage(failureReport(std::current_exception()));
        status = kExitFailure;
        return std::nullopt;
    }
}

}  // namespace

int runProbe(std::span<const std::string_view> args)
{
    StandardOutput out;
    ProbeOptions options;
    std::optional<InputPaths> files;
    std::optional<std::string> file;
    try {
        options = parseProbeArguments(args);
        if (options.help) {
            out.write(commandHelpText(kProbeHelp));
            return out.finish("tessera-cli probe");
        }
        files.emplace(options.sources);
        file = files->next();
    } catch (const UsageError& problem) {
        return usageError(problem.what());
    } catch (const Exception&) {
        writeMessage(failureReport(std::current_exception()));  // the list cannot be read
        return kExitFailure;
    }
    if (!file)
        return usageError("no file given");

    int status = kExitOk;
    for (; file; file = nextFile(*files, out, status)) {
        try {
            out.write(record(probeImageEntry(*file), options.sources.nullSeparated()));
        } catch (const Exception&) {
            out.flush();  // keep the two streams in file order on a terminal
            writeMessage(failureReport(std::current_exception()));
            status = kExitFailure;
        }
        if (out.failed())
            break;  // nobody reads the rest
    }
    return out.finish("tessera-cli probe") == kExitOk ? status : kExitFailure;
}

}  // namespace tessera::cli
