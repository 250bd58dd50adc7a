#include "files/temporary_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tessera {
namespace {

constexpr std::string_view kPrefix = ".tessera-", kSuffix = ".tmp", kScratchPrefix = "tessera-scratch-";
constexpr std::size_t kDigits = 16, kRandomDigits = 10;
constexpr std::string_view kReservation = "Tessera: name reserved for ";

// The mark's digits for the random ones: FNV-1a over them and this program's name,
// so that no name another program or a person makes carries it by chance (1 in 2^24).
std::string markDigits(std::string_view random)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const std::string hashed = std::string("tessera-own:").append(random);
    for (const char c : hashed) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char digits[kDigits - kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%06llx", static_cast<unsigned long long>((hash ^ (hash >> 32)) & 0xFFFFFF));
    return digits;
}

// 10 random hex digits and the 6 of their mark. Drawn afresh from the system's source
// each time, so that a forked process, or another join started in the same instant,
// never draws its parent's names.
std::string markedDigits()
{
    std::random_device source;
    const auto draw = ((static_cast<std::uint64_t>(source()) << 32) ^ source()) & 0xFFFFFFFFFFULL;
    char random[kRandomDigits + 1];
    std::snprintf(random, sizeof random, "%010llx", static_cast<unsigned long long>(draw));
    return random + markDigits(random);
}

bool hexDigits(std::string_view digits)
{
    return digits.size() == kDigits && std::all_of(digits.begin(), digits.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool marked(std::string_view digits)
{
    return hexDigits(digits) && digits.substr(kRandomDigits) == markDigits(digits.substr(0, kRandomDigits));
}

}  // namespace

std::string temporaryName()
{
    return std::string(kPrefix) + markedDigits() + std::string(kSuffix);
}

bool isTemporaryName(std::string_view name)
{
    return name.size() == kPrefix.size() + kDigits + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix) && hexDigits(name.substr(kPrefix.size(), kDigits));
}

bool carriesOwnMark(std::string_view name)
{
    return isTemporaryName(name) && marked(name.substr(kPrefix.size(), kDigits));
}

std::string scratchName()
{
    return std::string(kScratchPrefix) + markedDigits();
}

bool isOwnScratchName(std::string_view name)
{
    return name.size() == kScratchPrefix.size() + kDigits && name.starts_with(kScratchPrefix) &&
           marked(name.substr(kScratchPrefix.size()));
}

std::string reservationOf(std::string_view temporary)
{
    std::string text(kReservation);
    text += temporary;
    text += '\n';
    return text;
}

std::optional<std::string> reservingTemporary(std::string_view contents)
{
    if (!contents.starts_with(kReservation) || !contents.ends_with('\n'))
        return std::nullopt;
    std::string name(contents.substr(kReservation.size(), contents.size() - kReservation.size() - 1));
    if (!carriesOwnMark(name))
        return std::nullopt;
    return name;
}

}  // namespace tessera
