#include "core/error_text.h"

#include <new>

#include "bitmap/errors.h"

namespace tessera {

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    if (text.empty())
        return text;
    // Step back over UTF-8 continuation bytes to the first byte of the last character.
    auto last = text.size() - 1;
    // For "あ" (E3 81 82) this stops at E3, above "." (2E), so a period is added; as a signed char
    // E3 would be negative and get none.
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
        --last;
    if (static_cast<unsigned char>(text[last]) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its clause must come first.
        return std::string(messages::kOutOfMemory);
    } catch (const std::exception&) {
        return std::string(messages::kOutOfResources);
    } catch (...) {
        return std::string(kUnexpectedFailure);
    }
}

std::string failureText(std::exception_ptr failure)
{
    return errorBoxText(failureMessage(failure));
}

std::string withSystemReason(std::string message, const Exception& failure)
{
    if (!failure.systemReason().empty())
        message += " (" + failure.systemReason() + ")";
    return message;
}

}  // namespace tessera
