/*
 * Turns a reason into its message, its short name or a thrown exception, all looked up in one
 * constant table. The table is indexed by the reason's numeric value, so its order must match the
 * enumeration, and this is checked at compile time. Raising a failure reads the table twice: once
 * for the message, whose placeholder is filled with the subject, and once for the kind, which
 * selects the exception class.
 */
#include "bitmap/errors.h"

#include <array>

namespace tessera {
namespace {

// One value per exception class that fail() can throw; reasons may share one, as the three
// cut-short reasons share Read.
enum class Kind { FOpen, FCreate, Read, Write, InvalidGraphic, OutOfResources, OutOfMemory };

struct Entry {
    // Lookup goes by position; this field lets inReasonOrder() prove that the position is right.
    Reason reason;
    std::string_view name;
    Kind kind;
    std::string_view message;
};

// Each reason's class and message, in the order of the reasons.
constexpr std::array kFailures = {
    Entry{Reason::FileCannotOpen, "file cannot be opened", Kind::FOpen, messages::kFileCannotOpen},
    Entry{Reason::FileCannotCreate, "file cannot be created", Kind::FCreate, messages::kFileCannotCreate},
    Entry{Reason::HeaderCutShort, "header cut short", Kind::Read, messages::kStreamRead},
    Entry{Reason::MasksCutShort, "masks cut short", Kind::Read, messages::kStreamRead},
    Entry{Reason::TableCutShort, "colour table cut short", Kind::Read, messages::kStreamRead},
    Entry{Reason::ReadFailed, "read failed", Kind::Read, messages::kStreamRead},
    Entry{Reason::BadSignature, "bad signature", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::HeaderTooSmall, "header too small", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::PlanesNotOne, "planes not 1", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::TooManyTableEntries, "too many table entries", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::BadSize, "width or height 0, or negative width", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::BadDepthCompression, "bad depth and compression", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::RasterTooLarge, "raster too large", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::OutOfMemory, "out of memory", Kind::OutOfMemory, messages::kOutOfMemory},
    Entry{Reason::OutputTooLarge, "output too large", Kind::OutOfResources, messages::kOutOfResources},
    Entry{Reason::OutputOutOfMemory, "no memory for the output", Kind::OutOfResources, messages::kOutOfResources},
    Entry{Reason::FormatWithoutLayout, "format without a layout", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::RasterShortOfRows, "raster short of rows", Kind::InvalidGraphic, messages::kInvalidBitmap},
    Entry{Reason::WriteFailed, "write failed", Kind::Write, messages::kStreamWrite},
    Entry{Reason::UnknownExtension, "unknown extension", Kind::InvalidGraphic, messages::kUnknownExtension},
    Entry{Reason::NotAnIcon, "not an icon", Kind::InvalidGraphic, messages::kInvalidIcon},
    Entry{Reason::NotAMetafile, "not a metafile", Kind::InvalidGraphic, messages::kInvalidMetafile},
};

constexpr bool inReasonOrder()
{
    for (std::size_t i = 0; i < kFailures.size(); ++i)
        if (static_cast<std::size_t>(kFailures[i].reason) != i)
            return false;
    return true;
}
// The order check alone would pass a table missing its last entries, so the last reason is checked
// too. A reason added after NotAMetafile needs its entry and its name here.
static_assert(inReasonOrder() && kFailures.back().reason == Reason::NotAMetafile,
              "one entry per reason, in the order of the reasons");

// Unchecked index: `reason` must be one of the enumerators.
const Entry& entryOf(Reason reason)
{
    return kFailures[static_cast<std::size_t>(reason)];
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view reasonName(Reason reason)
{
    return entryOf(reason).name;
}

std::string withSubject(std::string_view form, std::string_view subject)
{
    const auto at = form.find("%s");
    // Without this return, at + 2 would wrap round to 1 and most of the form would appear twice.
    if (at == std::string_view::npos)
        return std::string(form);
    std::string out;
    out.reserve(form.size() - 2 + subject.size());
    // The subject is not scanned again, so a path containing %s stays as it is. With subject
    // "xyz", ".%s" becomes ".xyz".
    return out.append(form.substr(0, at)).append(subject).append(form.substr(at + 2));
}

std::string messageOf(Reason reason, std::string_view subject)
{
    return withSubject(entryOf(reason).message, subject);
}

void fail(Reason reason, std::string_view subject, std::string_view systemReason)
{
    // A message without %s drops the subject, but the exception still carries it.
    const std::string message = messageOf(reason, subject);
    switch (entryOf(reason).kind) {
    case Kind::FOpen: throw EFOpenError(reason, message, subject, systemReason);
    case Kind::FCreate: throw EFCreateError(reason, message, subject, systemReason);
    case Kind::Read: throw EReadError(reason, message, subject, systemReason);
    case Kind::Write: throw EWriteError(reason, message, subject, systemReason);
    case Kind::InvalidGraphic: throw EInvalidGraphic(reason, message, subject, systemReason);
    case Kind::OutOfResources: throw EOutOfResources(reason, message, subject, systemReason);
    case Kind::OutOfMemory: throw EOutOfMemory(reason, message, subject, systemReason);
    }
    // Keeps the [[noreturn]] promise should a kind have no case above.
    throw Exception(reason, message, subject, systemReason);
}

void throwFileCannotCreate(std::string_view path, std::string_view systemReason)
{
    fail(Reason::FileCannotCreate, path, systemReason);
}

}  // namespace tessera
