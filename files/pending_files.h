// Outputs being written, kept where a signal handler can reach them. A temporary
// file with a name would outlive a process stopped by SIGINT, SIGTERM or SIGHUP,
// so its name is registered here while it exists and the handler removes it on
// the way out. An unnamed temporary file needs no such care: the system frees it
// with the process, whatever stops it.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/system_handle.h"

namespace tessera {

// One output from its start until it is committed or given up: a slot in a fixed
// table, since a signal handler may neither allocate nor lock.
class PendingFile {
public:
    // The longest temporary name a slot holds.
    static constexpr std::size_t kMaxName = 63;
    // How many outputs may be pending at once and still be registered: a join writes
    // one, a split up to kMostTiles of its tiles at once; a few spare slots cover tests
    // that run several writers at once.
    static constexpr std::size_t kMostTiles = 256;
    static constexpr std::size_t kSlots = kMostTiles + 16;

    PendingFile();
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // `name` in the folder open as `folder` is about to be this output's temporary
    // file: called right before the file is made, and followed by created() once it
    // is, or by unnamed() when it could not be. While a signal is being acted on, it
    // waits for that to end (the process usually ends with it), so that no thread
    // makes a file the handler has already looked for.
    void named(SystemHandle folder, std::string_view name);
    // The file named() announced exists.
    void created();
    // It no longer is this output's: renamed to the target, removed, or never made.
    void unnamed();

private:
    int slot_ = -1;  // -1 when every slot was taken (more outputs at once than any front end makes)
};

// The commit of an output, from its first step until it has its name or has failed.
// Once the output has its name the join has succeeded, so SIGINT, SIGTERM and SIGHUP
// arriving meanwhile wait for the commit's end: stopping the process halfway would
// report failure for an output that is in place and complete. A commit that fails
// then stops the process for the signal that waited, as if it had come just after.
class CommitSection {
public:
    CommitSection();
    ~CommitSection();
    CommitSection(const CommitSection&) = delete;
    CommitSection& operator=(const CommitSection&) = delete;

    // The output has its name: a signal that waited no longer stops the process.
    void succeeded() { succeeded_ = true; }

private:
    bool succeeded_ = false;
};

// Whether an output is being written. Async-signal-safe.
bool outputsPending();

// A signal that waited for a commit which then succeeded has let that output stand;
// where more outputs follow (the next tile of a split), it now stops the process as
// it would have. Called before each further output is begun; returns at once when no
// signal waited, and also when another commit is under way, whose end then takes the
// signal over.
void stopForSignalThatWaited();

// Removes every registered temporary file, then ends the process with 128 + `signal`,
// the status a shell reports for a process the signal stopped. During a commit it
// returns at once instead, leaving the signal to the commit's end. For the handlers
// of SIGINT, SIGTERM and SIGHUP; async-signal-safe.
void stopForSignal(int signal);

}  // namespace tessera
