// Running programs the way a user's shell would, for tests of the real binaries.
#pragma once

#include <string>
#include <vector>

#include "tests/testkit/temp_dir.h"

namespace tessera::testkit {

// `s` as one word for /bin/sh, whatever it holds.
std::string shellQuote(const std::string& s);

// `program` and `args`, each quoted: a command line that runs exactly them.
std::string shellCommand(const std::string& program, const std::vector<std::string>& args);

struct ShellRun {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `command` with /bin/sh inside `dir`, so that relative paths stay as given.
ShellRun runShell(const std::string& command, const TempDir& dir);

}  // namespace tessera::testkit
