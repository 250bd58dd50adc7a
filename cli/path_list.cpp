/*
 * Reads a list of paths whole into memory, then cuts it at each separator. Paths are returned only
 * once the full text has passed, so one bad entry rejects the list. Failed reads and malformed
 * lists both end as UsageError, its text naming the source and, for a bad entry, its position
 * counted from 1.
 */
#include "cli/path_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/escaped_name.h"
#include "cli/usage_error.h"

namespace tessera::cli {
namespace {

std::string listLabel(std::string_view name)
{
    return name == "-" ? "the list on standard input" : "the list '" + escapedName(name) + "'";
}

// The caller passes errno in as a value, because building the label first could change it before
// strerror() is reached.
[[noreturn]] void cannotRead(std::string_view name, int error)
{
    throw UsageError("cannot read " + listLabel(name) + ": " + std::strerror(error));
}

std::string readWhole(std::FILE* stream, std::string_view name)
{
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        text.append(buffer, n);
    // fread() returns 0 at the end and on an error alike; without this check a partly read list
    // would pass as complete.
    if (std::ferror(stream))
        cannotRead(name, errno);
    return text;
}

std::vector<std::string> splitPathList(std::string_view text, char separator, std::string_view name)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end == start)
            throw UsageError((separator == '\n' ? "line " : "entry ") + std::to_string(paths.size() + 1) + " of "
                             + listLabel(name) + " is empty");
        const auto path = text.substr(start, end - start);
        // No file name holds a NUL byte: a list from find -print0 read by lines.
        if (path.find('\0') != std::string_view::npos)
            throw UsageError("line " + std::to_string(paths.size() + 1) + " of " + listLabel(name)
                             + " holds a NUL byte; a list of NUL-ended names needs -0");
        paths.emplace_back(path);
        start = end + 1;
    }
    if (paths.empty())
        throw UsageError(listLabel(name) + " holds no paths");
    return paths;
}

}  // namespace

std::vector<std::string> readPathList(const std::string& name, char separator)
{
    if (name == "-")
        return splitPathList(readWhole(stdin, name), separator, name);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file)
        cannotRead(name, errno);
    return splitPathList(readWhole(file.get(), name), separator, name);
}

}  // namespace tessera::cli
