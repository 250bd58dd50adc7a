// A command line that cannot be carried out as given: the command prints the
// problem and its usage and exits with kExitUsage.
#pragma once

#include <stdexcept>

namespace tessera::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessera::cli
