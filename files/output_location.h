// Where the join's output is once it is written. A long join leaves the user time to
// rename or move the folder the output goes to: the output is then written into
// that folder under its new path, and the path the user gave holds no file.
#pragma once

#include <optional>
#include <string>

#include "files/system_handle.h"

namespace tessera {

class OutputLocation {
public:
    // Holds on to the folder `outputPath` (through its links) lands in, before the
    // output is written there.
    explicit OutputLocation(const std::string& outputPath);
    ~OutputLocation();
    OutputLocation(const OutputLocation&) = delete;
    OutputLocation& operator=(const OutputLocation&) = delete;

    // The path the written output has now: `outputPath` as given while it names the
    // output, or while its folder is still where it was (another program may take a
    // finished file away at once: the join still wrote it there); else the folder's
    // present path and the output's name. Nothing when that cannot be told (the
    // folder was moved and removed, or the system cannot say where it went). Only
    // ever a report on a join that has succeeded: never fails.
    std::optional<std::string> now() const;

private:
    // Each system's own: the folder opened so as to tell later where it went, without
    // standing in the way of its renaming; and its closing.
    static SystemHandle holdFolder(const std::string& folder);
    static void releaseFolder(SystemHandle folder);

    std::string given_;
    std::string destination_;  // `outputPath` with its links followed
    std::string name_;
    SystemHandle folder_;
};

}  // namespace tessera
