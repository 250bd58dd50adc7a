// The names an output carries in its folder before it is complete, where the file
// system has no unnamed files or while a replacement waits for its rename, and the
// mark that tells them, and the output names they reserve, as this program's own; and
// the names of scratch files, marked alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

// A fresh name of fixed length, ".tessera-" and 16 hex digits and ".tmp": short
// whatever the target's, since a target name of the longest length a folder allows
// must still leave room for it. Its first 10 digits are random; the last 6 are drawn
// from them, and are its mark: the name says, from the moment the file exists to the
// moment it has its final name, that this program made it, with nothing written
// into the file.
std::string temporaryName();

// Whether `name` has the form of one temporaryName() makes.
bool isTemporaryName(std::string_view name);

// Whether `name` is one temporaryName() makes, its mark included: a file of such a
// form of name without the mark is someone else's.
bool carriesOwnMark(std::string_view name);

// A fresh name for a scratch file that cannot be unnamed: "tessera-scratch-" and 16
// hex digits, marked as temporaryName()'s are.
std::string scratchName();

// Whether `name` is one scratchName() makes, its mark included.
bool isOwnScratchName(std::string_view name);

// What a file that reserves an output's name holds while the output, written under
// the temporary name `temporary`, waits to be renamed over it.
std::string reservationOf(std::string_view temporary);

// The temporary name a reservation's `contents` name, when they are exactly what
// reservationOf makes for a marked temporary name; nothing otherwise.
std::optional<std::string> reservingTemporary(std::string_view contents);

}  // namespace tessera
