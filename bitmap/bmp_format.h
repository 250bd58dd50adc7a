// Facts of the BMP file format shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace tessera {

inline constexpr std::uint64_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kMaskBytes = 12;
inline constexpr std::uint32_t kMaxTableEntries = 256;

// Little-endian fields, read and written a byte at a time so that neither the host's
// byte order nor alignment matters.
inline std::uint16_t load16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t load32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void store16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store32(std::uint8_t* p, std::uint32_t v)
{
    store16(p, static_cast<std::uint16_t>(v));
    store16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace tessera
