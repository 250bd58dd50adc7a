// Where a command's input paths come from: its arguments, then the paths of a list
// named by --files-from (a command line holds only some 30,000 paths).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/path_list.h"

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

private:
    friend class InputPaths;
    std::vector<std::string> arguments_;
    std::optional<std::string> list_;
    bool nullSeparated_ = false;
    bool optionsEnded_ = false;  // after "--" every argument is a path
};

// Every input path in order, the arguments, then the list's, each read from the list
// only when it is asked for. Opening the list reads its first path, so that a list
// that cannot be read or holds none fails before any input is used (PathList).
class InputPaths {
public:
    explicit InputPaths(const InputSources& sources);
    // The next path; none once all are given.
    std::optional<std::string> next();

private:
    const std::vector<std::string>& arguments_;
    std::size_t nextArgument_ = 0;
    std::optional<PathList> list_;
};

}  // namespace tessera::cli
