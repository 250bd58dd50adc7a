// tessera-cli.exe started as a Windows program starts another: a wide command line,
// standard input from bytes, standard output and error collected.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace tessera::testkit {

struct ChildResult {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// The command line's path, beside the tests' own folder.
std::wstring cliPath();

// Quotes `argument` as CommandLineToArgvW splits it back.
std::wstring quoted(const std::wstring& argument);

// Runs tessera-cli with `arguments` (UTF-8), `input` on standard input, in `folder`.
ChildResult runCli(const std::vector<std::string>& arguments, const std::string& input = {},
                   const std::string& folder = {});

// A tessera-cli started and left running, in a process group of its own so that
// Ctrl+Break can reach it alone.
class RunningCli {
public:
    RunningCli(const std::vector<std::string>& arguments, const std::string& folder);
    ~RunningCli();
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    DWORD id() const { return process_.dwProcessId; }
    HANDLE handle() const { return process_.hProcess; }
    // The exit code once it ends within `milliseconds`; STILL_ACTIVE otherwise.
    DWORD wait(DWORD milliseconds);

private:
    PROCESS_INFORMATION process_{};
};

std::wstring wideOf(const std::string& utf8);

// Whether the tests run under Wine, which differs from Windows in a few places the
// tests name.
bool runningUnderWine();
std::string utf8Of(const std::wstring& wide);

}  // namespace tessera::testkit
