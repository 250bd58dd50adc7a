/*
 * Sorts arguments into input paths and list options, then hands the paths out one at a time.
 * take() only records; the list is opened when InputPaths is built.
 */
#include "cli/input_sources.h"

#include "cli/usage_error.h"

namespace tessera::cli {

bool InputSources::take(std::span<const std::string_view> args, std::size_t& i)
{
    const auto arg = args[i];
    // Tests empty() before front(), which is undefined on an empty view.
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
    if (arg != "--files-from")
        return false;
    if (i + 1 == args.size())
        throw UsageError("--files-from needs a list: a file, or - for standard input");
    if (list_)
        throw UsageError("--files-from is given twice");
    list_ = std::string(args[++i]);
    return true;
}

// Keeps a reference to the arguments, so `sources` must outlive this object.
InputPaths::InputPaths(const InputSources& sources) : arguments_(sources.arguments_)
{
    // Choosing the separator here lets -0 follow --files-from.
    if (sources.list_)
        list_.emplace(*sources.list_, sources.nullSeparated_ ? '\0' : '\n');
}

std::optional<std::string> InputPaths::next()
{
    if (nextArgument_ < arguments_.size())
        return arguments_[nextArgument_++];
    return list_ ? list_->next() : std::nullopt;
}

}  // namespace tessera::cli
