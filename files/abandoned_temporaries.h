// The sweep of what joins that were killed outright left behind: temporary files, and
// the files that reserve an output's name where the file system has no links, and
// named scratch files.
#pragma once

#include <string>

#include "files/system_handle.h"

namespace tessera {

// A writer's temporary file carries its mark in its name (carriesOwnMark), and the
// writer locks it from its creation until it has its final name, so a file so named
// that nobody holds was left by a join killed outright (kill -9, a power cut, where
// the file system has no unnamed files or while a replacement waited for its rename).
// This removes every such file, last written to a minute ago or more, in the folder an
// output written to `outputPath` goes to (through its links). A file of such a name
// without the mark is another program's, and stays. Only ever a tidy-up: never fails,
// and leaves everything else alone.
void removeAbandonedTemporaries(const std::string& outputPath);

// A scratch file that cannot be unnamed carries its mark in its name (isOwnScratchName),
// and its join locks it for as long as it exists: this removes every such file that
// nobody holds, last written to a minute ago or more, in the scratch folder
// (scratchFolder()). A join that takes scratch space calls it first. Never fails.
void removeAbandonedScratchFiles();

// Removes what stands at `outputPath` (through its links) when it is a reservation
// (reservationOf) whose temporary file nobody holds: the name a killed join reserved
// is free again, and nobody is asked about replacing it. Never fails.
void releaseAbandonedReservation(const std::string& outputPath);

// Removes the reservation `name` in `folder` that reserves it for `temporary`, and
// nothing else: for a writer giving up its own.
void removeOwnReservation(SystemHandle folder, const std::string& name, const std::string& temporary);

}  // namespace tessera
