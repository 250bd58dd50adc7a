// Where a command's input paths come from: its arguments, then the paths of a list
// named by --files-from (a command line holds only some 30,000 paths).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::cli {

class InputSources {
public:
    // When args[i] is about inputs, takes it and returns true: an input path ("-"
    // and every argument after "--" included), "--" itself, --files-from LIST
    // (i then moves on to LIST), or -0/--null. Raises UsageError for a --files-from
    // without a list or given twice.
    bool take(std::span<const std::string_view> args, std::size_t& i);

    bool hasList() const { return list_.has_value(); }
    // -0: the list's paths are ended by NUL bytes rather than line breaks.
    bool nullSeparated() const { return nullSeparated_; }

    // Every input path in order: the arguments, then the list's. Raises UsageError
    // for a list that cannot be read, holds an empty entry or holds no path.
    std::vector<std::string> paths() const;

private:
    std::vector<std::string> arguments_;
    std::optional<std::string> list_;
    bool nullSeparated_ = false;
    bool optionsEnded_ = false;  // after "--" every argument is a path
};

}  // namespace tessera::cli
