// The failures of the scratch folder, as each system's side raises them: the folder,
// not a file in it, is what the user is told about.
#pragma once

#include <cstdint>
#include <string>

#include "bitmap/errors.h"

namespace tessera {

// Raises the failure of `reason`, belonging to `folder`, with `why`.
[[noreturn]] void scratchFails(Reason reason, const std::string& folder, const std::string& why);

// Raises EWriteError belonging to `folder` (known to the user as `shownAs`, TMPDIR or
// %TEMP%) when `free` bytes leave no room for `needed`.
void checkScratchSpace(const std::string& folder, const std::string& shownAs, std::uint64_t free,
                       std::uint64_t needed);

}  // namespace tessera
