// What the commands write: their results on standard output, messages on standard
// error. Whether the results arrived is part of a command's outcome; messages are
// best effort.
#pragma once

#include <string_view>

namespace tessera::cli {

// Standard output with the first failure to write it kept, so that a command can
// tell at its end whether its output arrived (a full disk, a closed pipe or stream)
// and say why.
class StandardOutput {
public:
    void write(std::string_view text);
    bool failed() const { return error_ != 0; }
    // Pushes out what is buffered; false once anything written was lost.
    bool flush();
    // The end of a command whose output is its result: kExitOk when all of it
    // arrived, otherwise kExitFailure after saying so on standard error.
    int finish(std::string_view command);

private:
    int error_ = 0;  // errno of the first failure
};

// A message on standard error; a failure to write it changes nothing.
void writeMessage(std::string_view text);

}  // namespace tessera::cli
