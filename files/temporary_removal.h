// The one system call a signal handler makes for a pending output: its temporary
// file removed on the way out.
#pragma once

#include "files/system_handle.h"

namespace tessera {

// Removes the file `name` in the folder open as `folder`. Async-signal-safe: no
// allocation, no lock, and nothing reported.
void removeTemporaryForSignal(SystemHandle folder, const char* name) noexcept;

// The calling thread's number, which no other thread of the process has while it
// runs. Async-signal-safe.
long currentThreadNumber() noexcept;

}  // namespace tessera
