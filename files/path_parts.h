// The parts of a path as the system splits it: the folder and the name in it.
#pragma once

#include <string>

namespace tessera {

// The folder part of `path`: "." for a bare name, the root itself for a name in the root.
std::string folderOf(const std::string& path);

// The name after the last separator; `path` itself when it has none.
std::string nameOf(const std::string& path);

}  // namespace tessera
