#include "files/open_file_budget.h"

#include <algorithm>

namespace tessera {
namespace {

// The output, its lock and folder, a preview being loaded, and what the window's
// toolkit or a library may open while the join runs.
constexpr std::size_t kReserve = 16;

// Where the files open now cannot be counted, a guess that errs on the side of
// keeping fewer inputs open.
constexpr std::size_t kGuessedOpenNow = 64;

}  // namespace

std::size_t inputsThatMayStayOpen(std::size_t wanted)
{
    const auto limit = openFileLimit();
    if (!limit)
        return std::max<std::size_t>(wanted, 1);
    const std::size_t taken = filesOpenNow().value_or(kGuessedOpenNow) + kReserve;
    const std::size_t left = *limit > taken ? *limit - taken : 0;
    return std::clamp<std::size_t>(std::min(wanted, left), 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace tessera
