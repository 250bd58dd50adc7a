/*
 * Escapes a path in one pass, byte by byte, so multi-byte characters need no decoding.
 */
#include "cli/escaped_name.h"

namespace tessera::cli {

std::string escapedName(std::string_view path)
{
    // Indexed by half a byte: 0x1B gives 1 and B, written \x1B.
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // As a signed char, 0xC3 would be negative and pass for a control character below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        else
            out += c;
    }
    return out;
}

}  // namespace tessera::cli
