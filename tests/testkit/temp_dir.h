#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessera::testkit {

// `utf8` as a path the standard library opens by its Unicode name, on Windows too
// (where a std::string is taken in the ANSI code page).
inline std::filesystem::path utf8Path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path from the standard library in UTF-8, as Tessera takes paths.
inline std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The names of the entries of `folder`, sorted: what a failure may not leave behind.
std::vector<std::string> namesIn(const std::string& folder);

// Whether the file system of `folder` makes unnamed files. The preloaded stand-in for
// one that does not (as FAT or NFS) says no, and the named temporary file is what runs.
bool unnamedFiles(const std::string& folder);

}  // namespace tessera::testkit
