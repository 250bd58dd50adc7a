// A failure as the command line reports it on standard error.
#pragma once

#include <exception>
#include <string>

namespace tessera::cli {

// What every front end says of `failure` (failureText) with the system's reason, every
// path in it escaped as escapedName() escapes it, so that no name can split the line
// or reach the terminal as a control sequence; led by "tessera-cli: PATH: " when the
// failure belongs to a file its message does not name, so that among thousands of
// inputs the one at fault is named once. Ends with a line break.
std::string failureReport(std::exception_ptr failure);

}  // namespace tessera::cli
