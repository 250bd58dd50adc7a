/*
 * Makes a fresh folder for a test and removes it with the object, on Windows and on POSIX systems.
 * The constructor throws when no folder can be made, so a TempDir that exists has a path. Two
 * helpers look at folders: one lists the names in them, the other tries out whether unnamed files
 * work there.
 */
#include "tests/testkit/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessera::testkit {

#ifdef _WIN32
// Windows has no mkdtemp: a random name, made only if it is new.
TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("tessera-test-" + std::to_string(random()));
        // create_directory() returns false when the folder already exists, so another run's folder
        // is never taken over; a new number is tried instead.
        if (std::filesystem::create_directory(path)) {
            path_ = utf8Of(path);
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}
#else
TempDir::TempDir()
{
    const auto base = std::filesystem::temp_directory_path() / "tessera-test-XXXXXX";
    std::string pattern = base.string();
    // mkdtemp() writes the chosen name over the six X's, so it needs a writable copy that ends in
    // a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}
#endif

TempDir::~TempDir()
{
    // Errors are collected here and dropped, so a folder that a test already removed does not make
    // the destructor throw. Each folder gets its permissions before the iterator steps into it, so
    // one left unreadable can still be entered and emptied.
    std::error_code ignored;
    // Tests may leave read-only files or folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(utf8Path(path_), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(utf8Path(path_), ignored);
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(utf8Path(folder)))
        names.push_back(utf8Of(entry.path().filename()));
    // The iterator's order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// Windows has no unnamed files: every output starts under a temporary name.
bool unnamedFiles(const std::string&)
{
    return false;
}
#else
bool unnamedFiles(const std::string& folder)
{
    // Tries the real call, since support depends on the file system. The file never has a name, so
    // closing it leaves nothing behind. Any failure counts as no, a missing folder included.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
#endif

}  // namespace tessera::testkit
