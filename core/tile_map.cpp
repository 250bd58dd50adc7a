#include "core/tile_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>

namespace tessera {
namespace {

// Bytes go out a few tens of KiB at a time: the map of a million tiles is not held.
constexpr std::size_t kChunk = 64 * 1024;

// A path as a JSON string: quotes, backslashes and control characters escaped; other
// bytes (the path's UTF-8) as they are.
void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote or a line break.
void appendCsvField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void write(AtomicFile& file, const std::string& text)
{
    file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::optional<TileMapFormat> tileMapFormatOf(const std::string& path)
{
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "json")
        return TileMapFormat::Json;
    if (extension == "csv")
        return TileMapFormat::Csv;
    return std::nullopt;
}

TileMap::TileMap(const std::string& path, TileMapFormat format, const ImageList& list, const SheetLayout& layout,
                 AtomicFile::Replace replace)
    : file_(path, replace)
{
    const bool json = format == TileMapFormat::Json;
    std::string text = json ? "[" : "path,index,x,y,width,height\n";
    const std::string size = std::to_string(layout.tileWidth()) + (json ? ", \"height\": " : ",") +
                             std::to_string(layout.tileHeight());
    for (std::size_t i = 0; i < list.count(); ++i) {
        const CellOrigin cell = layout.cellOf(i);
        if (json) {
            text += i == 0 ? "\n  {\"path\": " : ",\n  {\"path\": ";
            appendJsonString(text, list.entry(i).path);
            text += ", \"index\": " + std::to_string(i) + ", \"x\": " + std::to_string(cell.x) +
                    ", \"y\": " + std::to_string(cell.y) + ", \"width\": " + size + "}";
        } else {
            appendCsvField(text, list.entry(i).path);
            text += ',' + std::to_string(i) + ',' + std::to_string(cell.x) + ',' + std::to_string(cell.y) + ',' +
                    size + '\n';
        }
        if (text.size() >= kChunk) {
            write(file_, text);
            text.clear();
        }
    }
    if (json)
        text += list.count() == 0 ? "]\n" : "\n]\n";
    write(file_, text);
}

}  // namespace tessera
