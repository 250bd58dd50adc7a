// A failure as the command line reports it on standard error.
#pragma once

#include <string>

#include "bitmap/errors.h"

namespace tessera::cli {

// The error box's text for `failure` with every path in it escaped as escapedName()
// escapes it, so that no name can split the line or reach the terminal as a control
// sequence; led by "tessera-cli: PATH: " when the failure belongs to an input, so
// that among thousands of inputs the one at fault is named. Ends with a line break.
std::string failureMessage(const Exception& failure);

}  // namespace tessera::cli
