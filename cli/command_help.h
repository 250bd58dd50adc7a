// A command's help in parts: its own --help shows them together, and tessera-cli
// --help shows every command's on one page (from which the manual page is made).
#pragma once

#include <string>
#include <string_view>

namespace tessera::cli {

// Every part is whole lines of at most 80 columns, and fits after "COMMAND: " or
// "Exit status of COMMAND: " on its first line.
struct CommandHelp {
    std::string_view name;
    std::string_view synopsis;    // how it is called, from "tessera-cli"
    std::string_view summary;     // what it does
    std::string_view options;     // one option a line, indented by two spaces
    std::string_view exitStatus;  // what its exit status says
};

// The text of "tessera-cli COMMAND --help".
std::string commandHelpText(const CommandHelp& help);

// The command's part of "tessera-cli --help", where every command is explained.
std::string commandSectionText(const CommandHelp& help);

}  // namespace tessera::cli
