// The process's arguments and standard streams as the system hands them over, for the
// command line: names in UTF-8, bytes through standard input and output unchanged,
// messages the console shows as written, and the ways a user stops the program.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

enum class StandardStream { Input, Output, Error };

// The arguments after the program's name, in UTF-8 whatever the system's code page.
std::vector<std::string> programArguments(int argc, char** argv);

// Standard input and output carry bytes as they are (no line-end or end-of-file
// translation, which would break lists ended by NUL bytes and files on standard
// input); a console shows standard error's UTF-8 as text.
void prepareStandardStreams();

// Whether the stream is a terminal (a console), where a person reads and answers.
bool isTerminal(StandardStream stream);

// Writes UTF-8 to standard error, as text the console shows where it is one.
void writeToStandardError(std::string_view text);

// Opens the file `path` (UTF-8) for reading bytes, as std::fopen(path, "rb"); null
// with errno set when it cannot be opened.
std::FILE* openForReading(const std::string& path);

// Calls `stop` with SIGINT, SIGTERM or SIGHUP when the user or the system stops the
// program: Ctrl+C, a kill, a closed terminal; on Windows Ctrl+C and Ctrl+Break
// (SIGINT), a closed console window (SIGHUP), the end of the session (SIGTERM). One
// that the caller chose to ignore (nohup, a process started with Ctrl+C off) stays
// ignored. `stop` must be safe in a signal handler.
void stopOnInterrupts(void (*stop)(int signal));

// A reader that goes away (a closed pipe) makes writes fail, instead of stopping
// the process.
void ignoreBrokenPipe();

}  // namespace tessera
