// The sweep of temporary files left behind by joins that were killed outright.
#pragma once

#include <string>

namespace tessera {

// A writer locks its temporary file, marks it at its end (temporaryMark) and holds
// the lock until the file has its final name, so a marked file nobody holds a lock on
// was left by a join killed outright (kill -9, a power cut, where the file system has
// no unnamed files). This removes every such file, last written to a minute ago or
// more, in the folder an output written to `outputPath` goes to (through its links).
// A file of such a name without the mark is another program's, and stays. Only ever
// a tidy-up: never fails, and leaves everything else in the folder alone.
void removeAbandonedTemporaries(const std::string& outputPath);

}  // namespace tessera
