// The sweep of temporary files left behind by joins that were killed outright.
#pragma once

#include <string>

namespace tessera {

// A writer holds a lock on its file from the moment it has one until it is gone, so a
// temporary name nobody holds a lock on was left by a join that was killed outright
// (kill -9 in the instant a replacement has its temporary name, or at any time where
// the file system has no unnamed files). This removes every such file, a minute old or
// more, in the folder an output written to `outputPath` goes to (through its links).
// A file only seconds old may belong to a writer between creating and locking it.
// Only ever a tidy-up: never fails, and leaves everything else in the folder alone.
void removeAbandonedTemporaries(const std::string& outputPath);

}  // namespace tessera
