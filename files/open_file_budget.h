// How many files the join may hold open. The process's limit decides it, not a number
// fixed in advance: a join under a low limit keeps fewer inputs open and still
// succeeds, and the output and the rest of the process keep the files they need.
#pragma once

#include <cstddef>
#include <optional>

namespace tessera {

// Raises the soft limit on open files to the hard one, where the system allows it.
// Called once, at start, by each program.
void raiseOpenFileLimit();

// Inputs that may stay open at once: at most `wanted`, at least 1, and no more than
// the limit leaves beside the files open now and a reserve for the output, its
// folder and whatever else the process opens meanwhile.
std::size_t inputsThatMayStayOpen(std::size_t wanted);

// Makes the process's table of open files hold `count` more now, before threads open
// them: the system grows the table as files open, doubling it, and while the process
// has more than one thread each growth waits until every processor has passed a quiet
// point, milliseconds each time.
void makeRoomForOpenFiles(std::size_t count);

// The system's side of that count. The most files the process may have open, or
// nothing when there is no limit.
std::optional<std::size_t> openFileLimit();
// How many it has open now, or nothing when that cannot be told.
std::optional<std::size_t> filesOpenNow();

}  // namespace tessera
