// What every front end says of a failure: one mapping from a failure to its text, for
// the window's error box and the command line's standard error alike.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tessera {

// Said for a failure that is no exception of the system's nor of the standard library.
inline constexpr std::string_view kUnexpectedFailure = "予期しないエラーが発生しました";

// The text of the error box: the failure's message, finished with "." unless its
// last character already sorts at or below "." (a period, a space, "!", ",", "-",
// ")", a line break…). A multi-byte character counts by its first byte, so every
// Japanese character, "。" included, gets the period.
std::string errorBoxText(std::string_view message);

// The message of a failure, before errorBoxText finishes it: a failure of the
// system's own classes carries it; memory exhausted in the standard library is the
// system's out-of-memory text, and any other standard exception (a thread that could
// not start, a size past a container's limit) its out-of-resources text, never the
// library's English; anything else thrown is kUnexpectedFailure.
std::string failureMessage(std::exception_ptr failure);

// errorBoxText(failureMessage(failure)): what the user reads.
std::string failureText(std::exception_ptr failure);

class Exception;
// `message` (the failure's, or the command line's own spelling of it) followed by the
// system's reason in parentheses where `failure` carries one.
std::string withSystemReason(std::string message, const Exception& failure);

}  // namespace tessera
