// How much of the machine this process may use at once.
#pragma once

namespace tessera {

// The processors the system lets this process run on (its affinity, as `taskset`
// sets it), at least 1.
unsigned processorsToRunOn();

}  // namespace tessera
