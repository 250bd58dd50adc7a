#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/command_help.h"

namespace tessera::cli {

// Exit codes of tessera-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What --version shows.
inline std::string versionText()
{
    return std::string("tessera-cli ") + TESSERA_VERSION + "\n";
}

// Each takes the arguments after its command word.
int runProbe(std::span<const std::string_view> args);
int runJoin(std::span<const std::string_view> args);
int runSplit(std::span<const std::string_view> args);

extern const CommandHelp kProbeHelp;
extern const CommandHelp kJoinHelp;
extern const CommandHelp kSplitHelp;

}  // namespace tessera::cli
