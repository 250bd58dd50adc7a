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

// What a temporary file under `name` carries at its end while its writer holds it.
// With the file's own name in it, no file carries it but one this program wrote under
// that name: a file of such a name without it is someone else's.
std::string temporaryMark(std::string_view name);

}  // namespace tessera
