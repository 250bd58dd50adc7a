#include "files/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <io.h>

#include "files/pending_files.h"
#include "files/windows/descriptors.h"

#include <shellapi.h>  // after <windows.h>, whose types it uses

namespace tessera {
namespace {

HANDLE systemHandleOf(StandardStream stream)
{
    return ::GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE
                          : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                              : STD_ERROR_HANDLE);
}

std::atomic<void (*)(int)> stopProgram{nullptr};

// Runs on a thread of its own that the system starts for the event. Ctrl+C and
// Ctrl+Break are SIGINT; a closed console window is the hang-up of a closed
// terminal; the end of the session is the system's SIGTERM. During a commit the stop
// returns and leaves it to the commit's end; since the system ends the process as
// soon as this returns from a close or the session's end, it waits for that here
// (the system allows some seconds).
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const auto stop = stopProgram.load();
    if (!stop)
        return FALSE;
    int signal = SIGINT;
    if (event == CTRL_CLOSE_EVENT)
        signal = 1;  // SIGHUP, which Windows's headers do not name
    else if (event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        signal = SIGTERM;
    else if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    stop(signal);
    if (signal != SIGINT)
        for (int waited = 0; outputsPending() && waited < 400; ++waited)
            ::Sleep(10);
    return TRUE;
}

}  // namespace

// The C runtime's argv is in the ANSI code page, where a Japanese name may become
// question marks: the wide command line, split as the C runtime would, is taken
// instead.
std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8Of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void prepareStandardStreams()
{
    // Text mode would turn \n into \r\n on output and end input at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The progress line clears itself with an escape sequence, which a console
    // takes once asked to.
    DWORD mode = 0;
    HANDLE error = systemHandleOf(StandardStream::Error);
    if (::GetConsoleMode(error, &mode))
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// A console, not merely a character device: the NUL device is one too.
bool isTerminal(StandardStream stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode(systemHandleOf(stream), &mode) != 0;
}

// A console shows wide text as it is, whatever its code page; anywhere else (a file,
// a pipe) the bytes are UTF-8, as on Linux.
void writeToStandardError(std::string_view text)
{
    HANDLE error = systemHandleOf(StandardStream::Error);
    DWORD mode = 0;
    if (!::GetConsoleMode(error, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    std::fflush(stderr);
    const std::wstring wide = wideOf(text);
    DWORD written = 0;
    ::WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

std::FILE* openForReading(const std::string& path)
{
    return ::_wfopen(systemPathOf(path).c_str(), L"rb");
}

void stopOnInterrupts(void (*stop)(int signal))
{
    stopProgram.store(stop);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error already.
void ignoreBrokenPipe() {}

}  // namespace tessera
