// Work run in a child process under a limit on its address space, for the tests that
// show a reader, the join or the window failing cleanly (or not at all) for want of
// memory rather than taking what they like.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessera::testkit {

// The address space this process holds now, in bytes.
std::uint64_t addressSpaceInUse();

struct ChildReport {
    std::string report;  // what the work returned ("no limit" when it could not be set)
    std::string death;   // empty when the child ended normally, else how it ended
};

// Runs `work` in a forked child whose address space may grow by at most `headroom`
// bytes beyond what this process holds, and returns what it reported. A child that
// hangs is killed after a minute.
ChildReport underAddressLimit(std::uint64_t headroom, const std::function<std::string()>& work);

}  // namespace tessera::testkit
