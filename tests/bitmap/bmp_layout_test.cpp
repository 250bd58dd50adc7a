// The headers' fields as the reader takes them, each from its own place in the file.
#include "bitmap/bmp_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessera {
namespace {

// A file's first 66 bytes with a different value in every field, written out byte by
// byte as the format lays them down.
std::vector<std::uint8_t> distinctFields(std::uint32_t biSize)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(0x4D42, 2);       // bfType
    put(0x11223344, 4);   // bfSize
    put(0x0102, 2);       // bfReserved1
    put(0x0304, 2);       // bfReserved2
    put(0x00000456, 4);   // bfOffBits
    put(biSize, 4);       // biSize
    put(0xFFFFFFFB, 4);   // biWidth -5
    put(0xFFFFFFF9, 4);   // biHeight -7
    put(0x0001, 2);       // biPlanes
    put(0x0010, 2);       // biBitCount 16
    put(0x00000003, 4);   // biCompression BI_BITFIELDS
    put(0x00000789, 4);   // biSizeImage
    put(0x00000B13, 4);   // biXPelsPerMeter
    put(0x00000B14, 4);   // biYPelsPerMeter
    put(0x0000000C, 4);   // biClrUsed
    put(0x0000000D, 4);   // biClrImportant
    put(0x0000F800, 4);   // red mask
    put(0x000007E0, 4);   // green mask
    put(0x0000001F, 4);   // blue mask
    return bytes;
}

TEST(ReadHeaders, EveryFieldComesFromItsOwnOffset)
{
    const auto h = readHeaders(distinctFields(40));
    EXPECT_EQ(h.file.bfType, 0x4D42);
    EXPECT_EQ(h.file.bfSize, 0x11223344u);
    EXPECT_EQ(h.file.bfReserved1, 0x0102);
    EXPECT_EQ(h.file.bfReserved2, 0x0304);
    EXPECT_EQ(h.file.bfOffBits, 0x456u);
    EXPECT_EQ(h.info.biSize, 40u);
    EXPECT_EQ(h.info.biWidth, -5);
    EXPECT_EQ(h.info.biHeight, -7);
    EXPECT_EQ(h.info.biPlanes, 1);
    EXPECT_EQ(h.info.biBitCount, 16);
    EXPECT_EQ(h.info.biCompression, BI_BITFIELDS);
    EXPECT_EQ(h.info.biSizeImage, 0x789u);
    EXPECT_EQ(h.info.biXPelsPerMeter, 0xB13);
    EXPECT_EQ(h.info.biYPelsPerMeter, 0xB14);
    EXPECT_EQ(h.info.biClrUsed, 12u);
    EXPECT_EQ(h.info.biClrImportant, 13u);
    EXPECT_EQ(h.info.masks, (ColourMasks{0xF800, 0x07E0, 0x001F}));
}

// A core header's sides are unsigned 16-bit numbers, its planes and depth follow at
// once, and it has nothing more.
TEST(ReadHeaders, ACoreHeaderHasFourFieldsOfTwoBytes)
{
    auto bytes = distinctFields(12);
    const auto h = readHeaders(bytes);
    EXPECT_EQ(h.info.biSize, 12u);
    EXPECT_EQ(h.info.biWidth, 0xFFFB);
    EXPECT_EQ(h.info.biHeight, 0xFFFF);
    EXPECT_EQ(h.info.biPlanes, 0xFFF9);
    EXPECT_EQ(h.info.biBitCount, 0xFFFF);
    EXPECT_EQ(h.info.biCompression, BI_RGB);
    EXPECT_EQ(h.info.biClrUsed, 0u);
    EXPECT_EQ(h.info.masks, ColourMasks{});
}

// Bytes past the end of a short file read as 0: judging them is the checks' work.
TEST(ReadHeaders, WhatTheFileDoesNotHoldReadsAsZero)
{
    auto bytes = distinctFields(40);
    bytes.resize(20);  // ends inside biWidth
    const auto h = readHeaders(bytes);
    EXPECT_EQ(h.info.biSize, 40u);
    EXPECT_EQ(h.info.biWidth, 0xFFFB);
    EXPECT_EQ(h.info.biHeight, 0);
    EXPECT_EQ(h.info.masks, ColourMasks{});
}

}  // namespace
}  // namespace tessera
