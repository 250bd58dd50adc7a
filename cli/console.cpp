/*
 * Writes go through stdio, the first error number stays in error_ whatever succeeds later, and
 * finish turns it into a message and exit code.
 */
#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "files/console.h"

namespace tessera::cli {
namespace {

// errno at a failed write; a stream can fail without setting it.
int lastError()
{
    // Never 0, which error_ would take for no failure.
    return errno != 0 ? errno : EIO;
}

}  // namespace

void StandardOutput::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && error_ == 0)
        error_ = lastError();
}

bool StandardOutput::flush()
{
    // Text that fwrite merely buffered can still fail here, so a full disk may show only now.
    if (std::fflush(stdout) != 0 && error_ == 0)
        error_ = lastError();
    return error_ == 0;
}

int StandardOutput::finish(std::string_view command)
{
    if (flush())
        return kExitOk;
    writeMessage(std::string(command) + ": cannot write the output: " + std::strerror(error_) + "\n");
    return kExitFailure;
}

void writeMessage(std::string_view text)
{
    writeToStandardError(text);
}

}  // namespace tessera::cli
