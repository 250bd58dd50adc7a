// A list of input paths in a file or on standard input, as --files-from names it:
// one path per line, or each path ended by a NUL byte (find -print0), so that any
// name, a newline in it included, can be given. The list is read as its paths are
// used, so that its length costs no memory: a list of millions of names, or an
// endless one, is read one name at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace tessera::cli {

class PathList {
public:
    // Opens the list `name` ("-": standard input), each path ended by `separator`
    // (the last one may lack it), and reads its first path. A list that cannot be
    // opened or read, or whose paths break the rules next() keeps, is a failure that
    // belongs to the list (EFOpenError, EReadError); one that holds no path at all is
    // a UsageError.
    PathList(std::string name, char separator);
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    // The next path; none once the list has ended. An empty entry (two separators in
    // a row), a NUL byte in a line, or a path longer than the system takes is an
    // EReadError naming the list and the entry's place in it.
    std::optional<std::string> next();

private:
    std::optional<std::string> read();
    [[noreturn]] void entryFails(const std::string& problem) const;

    std::string name_;
    char separator_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;  // not standard input: closed here
    bool ended_ = false;
    std::size_t entries_ = 0;  // read so far
    std::optional<std::string> ahead_;  // read by the constructor, not yet given out
};

}  // namespace tessera::cli
