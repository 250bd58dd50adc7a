/*
 * Raises the scratch folder's failures through fail(), adding the folder as they pass.
 */
#include "files/scratch_failure.h"

namespace tessera {

void scratchFails(Reason reason, const std::string& folder, const std::string& why)
{
    try {
        fail(reason, {}, why);
    } catch (Exception& failure) {
        // Caught by reference and rethrown bare, so the caller gets this same exception, folder
        // included.
        failure.setFile(folder);
        throw;
    }
}

void checkScratchSpace(const std::string& folder, const std::string& shownAs, std::uint64_t free,
                       std::uint64_t needed)
{
    // An exact fit passes: 100 bytes free for 100 needed.
    if (free < needed)
        scratchFails(Reason::WriteFailed, folder,
                     shownAs + " has " + std::to_string(free) + " bytes free; the join needs " + std::to_string(needed));
}

}  // namespace tessera
