/*
 * Makes BMP files in memory from a recipe, including ones whose fields contradict their contents.
 * The info header, masks and table are laid out first, because the file header's size and pixel
 * offset depend on their length; pixels follow as given, usually packed into padded rows
 * beforehand. Other functions move whole files to and from disk and read single fields back.
 */
#include "tests/testkit/bmp_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bitmap/bmp_format.h"
#include "tests/testkit/temp_dir.h"

namespace tessera::testkit {
namespace {

// Appends a field.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // The pointer is taken after the resize, which may move the buffer.
    out.resize(out.size() + 2);
    store16(out.data() + out.size() - 2, static_cast<std::uint16_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    store32(out.data() + out.size() - 4, v);
}

}  // namespace

// The header size decides where buildBmp puts the masks: straight after a header of 40 bytes,
// inside a larger one, and nowhere for 12.
BmpSpec withMasks(BmpSpec recipe, ColourMasks masks, std::uint32_t headerSize)
{
    recipe.compression = BI_BITFIELDS;
    recipe.masks = masks;
    recipe.headerSize = headerSize;
    return recipe;
}

std::vector<std::uint8_t> buildBmp(const BmpSpec& recipe)
{
    std::vector<std::uint8_t> info;
    // The 12-byte header has 16-bit sizes, ends after the bit count and is followed by table
    // entries of three bytes instead of four.
    const bool core = recipe.headerSize == 12;
    put32(info, recipe.headerSize);
    if (core) {
        put16(info, static_cast<std::uint32_t>(recipe.width));
        put16(info, static_cast<std::uint32_t>(recipe.height));
        put16(info, recipe.planes);
        put16(info, recipe.bitCount);
    } else {
        put32(info, static_cast<std::uint32_t>(recipe.width));
        put32(info, static_cast<std::uint32_t>(recipe.height));
        put16(info, recipe.planes);
        put16(info, recipe.bitCount);
        put32(info, recipe.compression);
        put32(info, recipe.sizeImage);
        put32(info, 2835);  // 72 dpi, never read
        put32(info, 2835);
        put32(info, recipe.clrUsed);
        put32(info, 0);
        // The fields so far fill 40 bytes, so the masks take bytes 40 to 51. A 56-byte header then
        // gets four zero bytes from the resize. At least the four bytes of the size field stay.
        if (recipe.headerSize > 40 && recipe.masks) {
            put32(info, recipe.masks->red);
            put32(info, recipe.masks->green);
            put32(info, recipe.masks->blue);
        }
        // A header size below what was written truncates (for "ends inside the header" cases).
        info.resize(recipe.headerSize < 4 ? 4 : recipe.headerSize, 0);
    }
    // These twelve bytes lie outside the header but count in `info`, so the computed pixel offset
    // becomes 14 + 40 + 12 = 66 when there is no table.
    if (!core && recipe.headerSize == 40 && recipe.masks) {
        put32(info, recipe.masks->red);
        put32(info, recipe.masks->green);
        put32(info, recipe.masks->blue);
    }
    for (const auto& e : recipe.table) {
        info.push_back(e.blue);
        info.push_back(e.green);
        info.push_back(e.red);
        if (!core)
            info.push_back(e.reserved);
    }

    std::vector<std::uint8_t> out;
    // Zero asks for the true offset: a 12-byte header with two entries gives 14 + 12 + 6 = 32.
    // Another value is written as it stands, and the pixels still follow the table directly.
    const auto offBits = recipe.offBits ? recipe.offBits : static_cast<std::uint32_t>(14 + info.size());
    put16(out, recipe.type);
    put32(out, static_cast<std::uint32_t>(14 + info.size() + recipe.pixels.size()));
    put16(out, 0);
    put16(out, 0);
    put32(out, offBits);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), recipe.pixels.begin(), recipe.pixels.end());
    return out;
}

std::vector<std::uint8_t> packRows(const std::vector<std::vector<std::uint32_t>>& rows, unsigned bitCount)
{
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        // Rows are padded with zeros to the stride: three pixels of 24 bits take 9 bytes and are
        // stored in 12.
        const auto rowBytes = stride(row.size(), bitCount);
        std::vector<std::uint8_t> bytes(rowBytes, 0);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const auto v = row[x];
            // Below 8 bits the first pixel takes the highest bits, so 1, 2, 3 at 4 bits give 0x12,
            // 0x30. Values too large lose their upper bits instead of spilling into a neighbour.
            switch (bitCount) {
            case 1: bytes[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
            case 4: bytes[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: bytes[x] = static_cast<std::uint8_t>(v); break;
            case 16: store16(bytes.data() + 2 * x, static_cast<std::uint16_t>(v)); break;
            case 24:
            case 32: {
                // Only three bytes are stored, so at 32 bits the fourth stays 0 whatever the
                // value's top byte holds.
                const auto at = x * (bitCount / 8);
                bytes[at] = static_cast<std::uint8_t>(v);
                bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
                bytes[at + 2] = static_cast<std::uint8_t>(v >> 16);
                break;
            }
            // This is reached once per pixel, so a bad bit count goes unnoticed when the rows are
            // empty.
            default: throw std::invalid_argument("packRows: bit count");
            }
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> bmpWithTableCut()
{
    BmpSpec indexed;
    indexed.bitCount = 8;
    indexed.table.resize(256);
    indexed.pixels = {0, 0, 0, 0};
    auto bytes = buildBmp(indexed);
    // Of the 1024 table bytes, 100 remain, or 25 entries. The size and offset fields still
    // describe the whole file.
    bytes.resize(54 + 100);
    return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so this check covers it as well as the write.
    if (!out)
        throw std::runtime_error("cannot write fixture " + path);
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(utf8Path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// at() checks that the field's last byte lies inside the bytes.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return load32(&b.at(at + 3) - 3);
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return load16(&b.at(at + 1) - 1);
}

BmpHeaders headersOf(const std::vector<std::uint8_t>& file)
{
    // The same minimum length applies whatever header size the file itself states.
    if (file.size() < kFileHeaderSize + kInfoHeaderSize)
        throw std::runtime_error("a file too short for its headers");
    return readHeaders(file);
}

}  // namespace tessera::testkit
