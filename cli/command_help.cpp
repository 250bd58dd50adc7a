/*
 * Both help layouts are joined from the same parts, differing in order and headings.
 */
#include "cli/command_help.h"

namespace tessera::cli {

std::string commandHelpText(const CommandHelp& help)
{
    std::string text = "Usage: ";
    text += help.synopsis;
    text += '\n';
    text += help.summary;
    // Parts end in a line break, so this leading one leaves a blank line.
    text += "\nOptions:\n";
    text += help.options;
    text += "\nExit status: ";
    text += help.exitStatus;
    return text;
}

std::string commandSectionText(const CommandHelp& help)
{
    // The copy lets + join the name with literals, which string_view does not offer.
    const std::string name(help.name);
    std::string text = name + ": ";
    text += help.summary;
    text += '\n' + name + " options:\n";
    text += help.options;
    text += "\nExit status of " + name + ": ";
    text += help.exitStatus;
    return text;
}

}  // namespace tessera::cli
