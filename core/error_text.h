#pragma once

#include <string>
#include <string_view>

namespace tessera {

// The text of the error box: the failure's message, finished with "." unless its
// last character already sorts at or below "." (a period, a space, "!", ",", "-",
// ")", a line break…). A multi-byte character counts by its first byte, so every
// Japanese character, "。" included, gets the period.
std::string errorBoxText(std::string_view message);

}  // namespace tessera
