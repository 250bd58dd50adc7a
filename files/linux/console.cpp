/*
 * Connects the program to its arguments, standard streams and signals through POSIX calls, passing
 * text and paths on as bytes.
 */
#include "files/console.h"

#include <csignal>

#include <unistd.h>

namespace tessera {

std::vector<std::string> programArguments(int argc, char** argv)
{
    // Skips the program's name; with argc 0 both ends are argv, so the list is empty instead of
    // starting past its end.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

// Linux's streams are bytes already, and the terminal takes UTF-8.
void prepareStandardStreams() {}

bool isTerminal(StandardStream stream)
{
    const int fd = stream == StandardStream::Input ? STDIN_FILENO
                 : stream == StandardStream::Output ? STDOUT_FILENO
                                                     : STDERR_FILENO;
    return ::isatty(fd) == 1;
}

void writeToStandardError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::FILE* openForReading(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}

void stopOnInterrupts(void (*stop)(int signal))
{
    struct sigaction action {};
    action.sa_handler = stop;
    action.sa_flags = SA_RESTART;  // the handler returns when it leaves the signal to a commit
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored at start, as nohup does with SIGHUP, stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

void ignoreBrokenPipe()
{
    // A write to a closed pipe then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tessera
