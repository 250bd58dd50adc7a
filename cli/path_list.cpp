#include "cli/path_list.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "bitmap/errors.h"
#include "cli/escaped_name.h"
#include "cli/usage_error.h"
#include "files/console.h"

namespace tessera::cli {
namespace {

// The longest path the system opens, its ending NUL not counted: a longer entry is
// no name any open could take, however long the list lets it grow.
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

// The list is read by this thread alone, a byte at a time: without the stream's lock
// on every byte, a list of thousands of names reads several times faster.
int nextByte(std::FILE* file)
{
#ifdef _WIN32
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}

std::string listLabel(const std::string& name)
{
    return name == "-" ? "the list on standard input" : "the list '" + escapedName(name) + "'";
}

[[noreturn]] void listFails(Reason reason, const std::string& name, const std::string& why)
{
    try {
        fail(reason, reason == Reason::FileCannotOpen ? std::string_view(name) : std::string_view{}, why);
    } catch (Exception& failure) {
        failure.setFile(name);
        throw;
    }
}

}  // namespace

PathList::PathList(std::string name, char separator) : name_(std::move(name)), separator_(separator)
{
    if (name_ == "-") {
        file_ = stdin;
    } else {
        file_ = openForReading(name_);
        if (!file_)
            listFails(Reason::FileCannotOpen, name_, std::strerror(errno));
        owned_ = true;
    }
    try {
        ahead_ = read();
    } catch (...) {
        if (owned_)
            std::fclose(file_);
        throw;
    }
    if (!ahead_) {
        if (owned_)
            std::fclose(file_);
        throw UsageError(listLabel(name_) + " holds no paths");
    }
}

PathList::~PathList()
{
    if (owned_)
        std::fclose(file_);
}

std::optional<std::string> PathList::next()
{
    if (ahead_)
        return std::exchange(ahead_, std::nullopt);
    return read();
}

void PathList::entryFails(const std::string& problem) const
{
    listFails(Reason::ReadFailed, name_,
              (separator_ == '\n' ? "line " : "entry ") + std::to_string(entries_ + 1) + " " + problem);
}

std::optional<std::string> PathList::read()
{
    if (ended_)
        return std::nullopt;
    std::string path;
    for (;;) {
        const int c = nextByte(file_);
        if (c == EOF) {
            if (std::ferror(file_))
                listFails(Reason::ReadFailed, name_, std::strerror(errno));
            ended_ = true;
            if (path.empty())
                return std::nullopt;  // the last path was ended, or there was none
            break;
        }
        if (c == separator_) {
            if (path.empty())
                entryFails("is empty");
            break;
        }
        // No file name holds a NUL byte: a list from find -print0 read by lines.
        if (c == '\0')
            entryFails("holds a NUL byte; a list of NUL-ended names needs -0");
        if (path.size() == kMaxPathBytes)
            entryFails("is longer than the " + std::to_string(kMaxPathBytes) + " bytes a path may have");
        path += static_cast<char>(c);
    }
    ++entries_;
    return path;
}

}  // namespace tessera::cli
