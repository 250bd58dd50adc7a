// A path as one field of a line of text: whatever bytes a name holds, it cannot end
// the line or the field early.
#pragma once

#include <string>
#include <string_view>

namespace tessera::cli {

// `path` with a backslash written as \\, a tab, line feed or carriage return as
// \t, \n or \r, and every other control character (below 0x20, and 0x7F) as \xHH
// in two upper-case hex digits. Every other byte, UTF-8 included, stays as it is,
// so a name without these reads as itself and every escaped name can be undone.
// On Windows the backslash stays as it is: it is the separator there, and no Windows
// name holds a control character, so the escape is still undone without doubt.
std::string escapedName(std::string_view path);

}  // namespace tessera::cli
