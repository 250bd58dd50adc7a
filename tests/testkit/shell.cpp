/*
 * Quotes words for /bin/sh and runs a command line in a given folder, collecting its exit status
 * and both output streams. The call returns only after the output has ended and the shell has
 * exited.
 */
#include "tests/testkit/shell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

namespace tessera::testkit {

// A single quote closes the quoted part, is added escaped, and opens a new one: it's becomes
// 'it'\''s'. An empty string becomes '', still one word.
std::string shellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string shellCommand(const std::string& program, const std::vector<std::string>& args)
{
    std::string command = shellQuote(program);
    for (const auto& a : args) {
        command.push_back(' ');
        command.append(shellQuote(a));
    }
    return command;
}

ShellRun runShell(const std::string& command, const TempDir& dir)
{
    // Standard error goes through a file so that both streams can be read whole
    // without the two pipes blocking each other.
    const std::string errFile = dir.file(".stderr");
    // The braces make the redirection cover every part of a compound command, not just its last
    // one.
    const std::string shell = "cd " + shellQuote(dir.path()) + " && { " + command + "; } 2>" + shellQuote(errFile);
    FILE* pipe = popen(shell.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start /bin/sh");
    ShellRun run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    err.close();
    std::filesystem::remove(errFile);
    return run;
}

}  // namespace tessera::testkit
