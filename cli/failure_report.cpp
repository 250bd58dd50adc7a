/*
 * Words a caught failure for standard error by rethrowing it, so that its type picks the wording.
 */
#include "cli/failure_report.h"

#include "bitmap/errors.h"
#include "cli/escaped_name.h"
#include "core/error_text.h"

namespace tessera::cli {

std::string failureReport(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& known) {
        // With a subject, the message is built again from the reason around the escaped name;
        // without one, what() holds no subject to escape and is used whole.
        const std::string text = errorBoxText(withSystemReason(
            known.subject().empty() ? std::string(known.what()) : messageOf(known.reason(), escapedName(known.subject())),
            known));
        // The path leads the line, unless the message itself names it.
        if (!known.file().empty() && known.file() != known.subject())
            return "tessera-cli: " + escapedName(known.file()) + ": " + text + "\n";
        return "tessera-cli: " + text + "\n";
    } catch (...) {
        return "tessera-cli: " + failureText(failure) + "\n";
    }
}

}  // namespace tessera::cli
