// A list of input paths in a file or on standard input, as --files-from names it:
// one path per line, or each path ended by a NUL byte (find -print0), so that any
// name, a newline in it included, can be given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessera::cli {

// The paths of the list `name` ("-": standard input), each ended by `separator`;
// the last one may lack it. Raises UsageError when the list cannot be read, holds
// an empty entry (two separators in a row) or holds no path at all.
std::vector<std::string> readPathList(const std::string& name, char separator);

}  // namespace tessera::cli
