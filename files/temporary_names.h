// The names an output carries in its folder before it is complete, where the file
// system has no unnamed files or while a replacement waits for its rename.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

// A fresh name of fixed length, ".tessera-" and 16 random hex digits and ".tmp": short
// whatever the target's, since a target name of the longest length a folder allows
// must still leave room for it.
std::string temporaryName();

// Whether `name` is one temporaryName() makes.
bool isTemporaryName(std::string_view name);

}  // namespace tessera
