/*
 * Rethrows a stored failure to learn its type: an Exception is worded here, anything else by
 * failureText().
 */
#include "cli/failure_report.h"

#include "bitmap/errors.h"
#include "cli/escaped_name.h"
#include "core/error_text.h"

namespace tessera::cli {

std::string failureReport(std::exception_ptr failure)
{
    try {
        // The pointer must not be null; rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const Exception& known) {
        // The subject is escaped before messageOf() sets it among the words, where it could no
        // longer be told apart.
        std::string text = errorBoxText(withSystemReason(
            known.subject().empty() ? std::string(known.what()) : messageOf(known.reason(), escapedName(known.subject())),
            known));
        if (!known.file().empty())
            text = "tessera-cli: " + escapedName(known.file()) + ": " + text;
        return text + "\n";
    } catch (...) {
        return failureText(failure) + "\n";
    }
}

}  // namespace tessera::cli
