#include "files/temporary_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tessera {
namespace {

constexpr std::string_view kPrefix = ".tessera-", kSuffix = ".tmp";
constexpr std::size_t kDigits = 16;

}  // namespace

std::string temporaryName()
{
    // Drawn afresh from the system's source each time, so that a forked process, or
    // another join started in the same instant, never draws its parent's names.
    std::random_device source;
    const auto draw = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(draw));
    return std::string(kPrefix) + digits + std::string(kSuffix);
}

bool isTemporaryName(std::string_view name)
{
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end() - kSuffix.size(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporaryMark(std::string_view name)
{
    std::string mark = "\nTessera: unfinished output ";
    mark += name;
    mark += '\n';
    return mark;
}

}  // namespace tessera
