/*
 * Sorts arguments into input paths and list settings through take(), while paths() reads the list
 * only when called, so -0 counts before or after --files-from.
 */
#include "cli/input_sources.h"

#include "cli/path_list.h"
#include "cli/usage_error.h"

namespace tessera::cli {

bool InputSources::take(std::span<const std::string_view> args, std::size_t& i)
{
    const auto arg = args[i];
    // The empty test must precede front(), which needs at least one character.
    if (optionsEnded_ || arg == "-" || arg.empty() || arg.front() != '-') {
        arguments_.emplace_back(arg);
        return true;
    }
    if (arg == "--") {
        optionsEnded_ = true;
        return true;
    }
    if (arg == "-0" || arg == "--null") {
        nullSeparated_ = true;
        return true;
    }
    // False leaves i unmoved, so the caller can try its own options.
    if (arg != "--files-from")
        return false;
    // With 3 arguments and i = 2 nothing follows, and args[++i] below would run past the end.
    if (i + 1 == args.size())
        throw UsageError("--files-from needs a list: a file, or - for standard input");
    if (list_)
        throw UsageError("--files-from is given twice");
    list_ = std::string(args[++i]);
    return true;
}

std::vector<std::string> InputSources::paths() const
{
    std::vector<std::string> all = arguments_;
    if (list_) {
        auto listed = readPathList(*list_, nullSeparated_ ? '\0' : '\n');
        all.insert(all.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    }
    return all;
}

}  // namespace tessera::cli
