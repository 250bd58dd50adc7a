/*
 * Words a failure for standard error, escaping its subject before the message is built around it.
 */
#include "cli/failure_message.h"

#include "cli/escaped_name.h"
#include "core/error_text.h"

namespace tessera::cli {

std::string failureMessage(const Exception& failure)
{
    // Without a subject, what() is used as it stands.
    const std::string message =
        failure.subject().empty() ? failure.what() : messageOf(failure.reason(), escapedName(failure.subject()));
    std::string text = errorBoxText(message);
    // Added last, so the prefix does not pass through errorBoxText().
    if (!failure.file().empty())
        text = "tessera-cli: " + escapedName(failure.file()) + ": " + text;
    return text + "\n";
}

}  // namespace tessera::cli
