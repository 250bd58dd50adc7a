#include "palette/palette_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/errors.h"
#include "files/file_source.h"

namespace tessera {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                       [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::uint16_t le16(Bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

RgbQuad rgb(unsigned red, unsigned green, unsigned blue)
{
    return {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red), 0};
}

// --- The text formats: lines ended by LF or CR LF.

class Lines {
public:
    explicit Lines(Bytes bytes) : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

    // The next line without its end; none past the last.
    std::optional<std::string_view> next()
    {
        if (at_ >= text_.size())
            return std::nullopt;
        const auto end = std::min(text_.find('\n', at_), text_.size());
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        ++number_;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    }
    std::size_t number() const { return number_; }

    [[noreturn]] void fault(std::string_view what) const
    {
        throw PaletteFileError("line " + std::to_string(number_) + ": " + std::string(what));
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next whitespace-separated word of `line`, taken from it.
std::string_view takeWord(std::string_view& line)
{
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    std::size_t n = 0;
    while (n < line.size() && !isBlank(line[n]))
        ++n;
    const auto word = line.substr(0, n);
    line.remove_prefix(n);
    return word;
}

// 64 bits on every system: Windows's unsigned long has 32, and a count past them would
// read there as no number at all.
std::optional<std::uint64_t> number(std::string_view word)
{
    std::uint64_t value = 0;
    const auto end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// A colour's three numbers at the start of `line`, taken from it; none where the line
// does not start with three numbers from 0 to 255.
std::optional<RgbQuad> takeColour(std::string_view& line)
{
    std::uint64_t channel[3];
    for (auto& c : channel) {
        const auto value = number(takeWord(line));
        if (!value || *value > 255)
            return std::nullopt;
        c = *value;
    }
    return rgb(static_cast<unsigned>(channel[0]), static_cast<unsigned>(channel[1]), static_cast<unsigned>(channel[2]));
}

constexpr std::string_view kThreeNumbers = "expected three numbers from 0 to 255 (red, green, blue)";

// JASC-PAL: the magic line, a version, the count, then one "R G B" line per colour.
PaletteFile parseJasc(Bytes bytes)
{
    Lines lines(bytes);
    lines.next();
    if (!lines.next())
        lines.fault("the version line is missing");
    const auto countLine = lines.next();
    if (!countLine)
        lines.fault("the number of colours is missing");
    std::string_view rest = *countLine;
    const auto count = number(takeWord(rest));
    if (!count || !takeWord(rest).empty())
        lines.fault("expected the number of colours");
    PaletteFile palette;
    // The count is not trusted for the size: the lines themselves bound it.
    while (palette.entries.size() < *count) {
        auto line = lines.next();
        if (!line)
            throw PaletteFileError("says " + std::to_string(*count) + " colours but holds " +
                                   std::to_string(palette.entries.size()));
        const auto colour = takeColour(*line);
        if (!colour)
            lines.fault(kThreeNumbers);
        // Some writers add a fourth number (alpha); nothing else may follow.
        const auto alpha = takeWord(*line);
        if ((!alpha.empty() && !number(alpha)) || !takeWord(*line).empty())
            lines.fault(kThreeNumbers);
        palette.entries.push_back(*colour);
    }
    return palette;
}

// A GIMP palette's header fields ("Name: ...", "Columns: 16"): a word and a colon.
bool isField(std::string_view line)
{
    const auto colon = line.find(':');
    return colon != std::string_view::npos && colon > 0 &&
           std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// GIMP GPL: the magic line, optional fields, then "R G B name" lines; comments (#) and
// empty lines anywhere.
PaletteFile parseGimp(Bytes bytes)
{
    Lines lines(bytes);
    lines.next();
    PaletteFile palette;
    while (auto line = lines.next()) {
        if (line->empty() || line->front() == '#' || std::all_of(line->begin(), line->end(), isBlank))
            continue;
        if (palette.entries.empty() && isField(*line))
            continue;
        const auto colour = takeColour(*line);
        if (!colour)
            lines.fault(kThreeNumbers);
        palette.entries.push_back(*colour);
    }
    return palette;
}

// --- The binary formats.

// RIFF PAL: a RIFF form of type "PAL " whose "data" chunk is a logical palette: a
// version, the count, and four bytes per colour (red, green, blue, flags).
PaletteFile parseRiff(Bytes bytes)
{
    // The form's own size bounds its chunks, as far as the file holds them.
    const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), std::uint64_t{8} + le32(bytes, 4));
    for (std::uint64_t at = 12; at + 8 <= end;) {
        const std::uint32_t size = le32(bytes, static_cast<std::size_t>(at + 4));
        const std::uint64_t data = at + 8;
        if (!startsWith(bytes.subspan(static_cast<std::size_t>(at)), "data")) {
            at = data + size + (size & 1);  // chunks start on even offsets
            continue;
        }
        if (size < 4 || data + size > end)
            throw PaletteFileError("the data chunk is cut short");
        const std::uint16_t count = le16(bytes, static_cast<std::size_t>(data + 2));
        if (std::uint64_t{4} + std::uint64_t{4} * count > size)
            throw PaletteFileError("the data chunk says " + std::to_string(count) + " colours but holds " +
                                   std::to_string((size - 4) / 4));
        PaletteFile palette;
        palette.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto e = static_cast<std::size_t>(data + 4 + 4 * i);
            palette.entries.push_back(rgb(bytes[e], bytes[e + 1], bytes[e + 2]));
        }
        return palette;
    }
    throw PaletteFileError("the RIFF palette has no data chunk");
}

// Adobe ACT: 256 colours of three bytes; a 772-byte file adds, big-endian, how many of
// them are used and the transparent one (0xFFFF: none).
constexpr std::size_t kActBytes = 768;
constexpr std::size_t kActWithCountBytes = 772;

PaletteFile parseAct(Bytes bytes)
{
    std::size_t count = 256;
    PaletteFile palette;
    if (bytes.size() == kActWithCountBytes) {
        count = static_cast<std::size_t>(bytes[768] << 8 | bytes[769]);
        const std::size_t transparent = static_cast<std::size_t>(bytes[770] << 8 | bytes[771]);
        if (count == 0 || count > 256)
            throw PaletteFileError("the Adobe ACT count is " + std::to_string(count) + "; it must be 1 to 256");
        // An index past the colours used marks none, as 0xFFFF does.
        if (transparent < count)
            palette.transparentIndex = transparent;
    }
    palette.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        palette.entries.push_back(rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]));
    return palette;
}

constexpr std::string_view kKinds =
    "not a palette file: JASC-PAL, RIFF PAL, GIMP GPL, Adobe ACT (768 or 772 bytes) or BMP";

PaletteFile tableOfBmp(const Bitmap& shape)
{
    if (shape.colourTable.empty())
        throw PaletteFileError("the BMP has no colour table (" + std::to_string(shape.bitCount) + " bits per pixel)");
    return {shape.colourTable, std::nullopt};
}

}  // namespace

PaletteFile parsePaletteFile(Bytes bytes)
{
    PaletteFile palette;
    if (startsWith(bytes, "JASC-PAL"))
        palette = parseJasc(bytes);
    else if (startsWith(bytes, "GIMP Palette"))
        palette = parseGimp(bytes);
    else if (startsWith(bytes, "RIFF") && bytes.size() >= 12 && startsWith(bytes.subspan(8), "PAL "))
        palette = parseRiff(bytes);
    else if (bytes.size() == kActBytes || bytes.size() == kActWithCountBytes)
        palette = parseAct(bytes);
    else
        throw PaletteFileError(std::string(kKinds));
    if (palette.entries.empty())
        throw PaletteFileError("the palette holds no colours");
    return palette;
}

PaletteFile readPaletteFile(const std::string& path)
{
    return forInput(path, [&] {
        auto source = openFileSource(path);
        std::uint8_t signature[2] = {};
        const auto got = source->readAt(0, signature, sizeof signature);
        const bool actSized = source->size() == kActBytes || source->size() == kActWithCountBytes;
        if (got == 2 && signature[0] == 'B' && signature[1] == 'M' && !actSized)
            return tableOfBmp(BitmapRowReader(std::move(source), path).shape());
        if (source->size() > kMaxPaletteFileBytes)
            throw PaletteFileError(std::string(kKinds) + "; it is larger than any of them");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->size()));
        bytes.resize(source->readAt(0, bytes.data(), bytes.size()));
        // An Adobe ACT whose first colour reads "BM" has the size of a small BMP too:
        // such a file is a BMP if it reads as one.
        if (actSized && startsWith(bytes, "BM")) {
            try {
                return tableOfBmp(BitmapRowReader(std::span<const std::uint8_t>(bytes)).shape());
            } catch (const Exception&) {
            } catch (const PaletteFileError&) {
            }
        }
        return parsePaletteFile(bytes);
    });
}

}  // namespace tessera
