// Outputs being written, kept where a signal handler can reach them. A temporary
// file with a name would outlive a process stopped by SIGINT, SIGTERM or SIGHUP,
// so its name is registered here while it exists and the handler removes it on
// the way out. An unnamed temporary file needs no such care: the system frees it
// with the process, whatever stops it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessera {

// One output from its start until it is committed or given up: a slot in a fixed
// table, since a signal handler may neither allocate nor lock.
class PendingFile {
public:
    // The longest temporary name a slot holds.
    static constexpr std::size_t kMaxName = 63;

    PendingFile();
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // `name` in the folder open as `folder` is now this output's temporary file.
    void named(int folder, std::string_view name);
    // It no longer is: renamed to the target, or removed.
    void unnamed();

private:
    int slot_ = -1;  // -1 when every slot was taken (more outputs at once than any front end makes)
};

// Whether an output is being written. Async-signal-safe.
bool outputsPending();

// Removes every registered temporary file, then ends the process with 128 + `signal`,
// the status a shell reports for a process the signal stopped. For the handlers of
// SIGINT, SIGTERM and SIGHUP; async-signal-safe.
[[noreturn]] void stopForSignal(int signal);

}  // namespace tessera
