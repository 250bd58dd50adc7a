// The failures of Tessera. Each failure has a reason, the rule or event that caused
// it; each reason has one exception class and one message, the exact Japanese text the
// user sees (the table in errors.cpp). Failures are raised deep down with fail() and
// caught once, at the edge (the window's error box, the command line's main).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tessera {

enum class Reason {
    // Files that cannot be opened or created.
    FileCannotOpen,
    FileCannotCreate,
    // A BMP that ends early, or cannot be read.
    HeaderCutShort,        // fewer than 14 bytes, or the file ends inside the info header
    MasksCutShort,
    TableCutShort,
    ReadFailed,            // the system could not read the file
    // A BMP of which no raster can be made.
    BadSignature,          // bfType is not "BM"
    HeaderTooSmall,        // an info header of fewer than 40 bytes, other than the 12-byte core header
    PlanesNotOne,
    TooManyTableEntries,   // more than 256
    BadSize,               // a width or height of 0, or a negative width
    BadDepthCompression,   // a bit count and compression the format does not define together
    RasterTooLarge,        // beyond the 4 GiB - 1 that a BMP's 32-bit sizes can describe
    OutOfMemory,           // no memory for a raster being read
    // The output.
    OutputTooLarge,        // a negative size, or a file beyond a BMP's 32-bit sizes
    OutputOutOfMemory,     // no memory for the output raster
    FormatWithoutLayout,   // the custom pixel format has no layout of its own to make
    RasterShortOfRows,     // a raster smaller than its rows (no reader or output bitmap makes one)
    WriteFailed,
    // The picture loader.
    UnknownExtension,
    NotAnIcon,
    NotAMetafile,
};

// Root of every failure Tessera reports. what() is the message in UTF-8.
class Exception : public std::runtime_error {
public:
    Exception(Reason reason, const std::string& message, std::string_view subject = {},
              std::string_view systemReason = {})
        : std::runtime_error(message), reason_(reason), subject_(subject), systemReason_(systemReason)
    {
    }
    Reason reason() const { return reason_; }
    // What stands for %s in the message (a path, an extension), so that a front end
    // can show it its own way; empty when the message has none.
    const std::string& subject() const { return subject_; }
    // Why the system refused, in its own English words ("Permission denied"), where
    // the failure is the system's; empty otherwise. Not part of the message: the
    // error box shows the message alone, the command line adds this after it.
    const std::string& systemReason() const { return systemReason_; }
    // The input file the failure belongs to, where the reader of it knows; a front
    // end that lists many inputs names it.
    const std::string& file() const { return file_; }
    void setFile(std::string path) { file_ = std::move(path); }

private:
    Reason reason_;
    std::string subject_;
    std::string systemReason_;
    std::string file_;
};

class EFOpenError : public Exception { public: using Exception::Exception; };
class EFCreateError : public Exception { public: using Exception::Exception; };
class EReadError : public Exception { public: using Exception::Exception; };
class EWriteError : public Exception { public: using Exception::Exception; };
class EInvalidGraphic : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EOutOfMemory : public Exception { public: using Exception::Exception; };

// Raises the failure of `reason`: its class, with its message. `subject` takes the
// place of the message's %s (a path, an extension), unchanged; `systemReason` is
// what the system said of it, where it said anything.
[[noreturn]] void fail(Reason reason, std::string_view subject = {}, std::string_view systemReason = {});

// The message `reason` shows, with `subject` in place of its %s.
std::string messageOf(Reason reason, std::string_view subject = {});

// `form` with `subject` in place of its first %s, as every message of the system fills it.
std::string withSubject(std::string_view form, std::string_view subject);

// The rule or event in a few English words, for logs and test reports.
std::string_view reasonName(Reason reason);

// The messages, written down once. Half-width katakana are deliberate: they are
// the texts users of the original platform know.
namespace messages {
inline constexpr std::string_view kFileCannotOpen = "ﾌｧｲﾙ %s は開けません";
inline constexpr std::string_view kFileCannotCreate = "ﾌｧｲﾙ %s を作成できません";
inline constexpr std::string_view kStreamRead = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
inline constexpr std::string_view kStreamWrite = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
inline constexpr std::string_view kInvalidBitmap = "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です";
inline constexpr std::string_view kInvalidIcon = "ｱｲｺﾝｲﾒｰｼﾞが不正です";
inline constexpr std::string_view kInvalidMetafile = "ﾒﾀﾌｧｲﾙが不正です";
inline constexpr std::string_view kUnknownExtension = "拡張子 .%s の画像形式は処理できません";
inline constexpr std::string_view kOutOfResources = "ｼｽﾃﾑ ﾘｿｰｽが足りません";
inline constexpr std::string_view kOutOfMemory = "ﾒﾓﾘが足りません";
}  // namespace messages

// Runs `step` and returns what it returns; a failure it raises is marked as
// belonging to the input `path`, unless it already belongs to one.
template <typename Step>
decltype(auto) forInput(const std::string& path, Step&& step)
{
    try {
        return step();
    } catch (Exception& failure) {
        if (failure.file().empty())
            failure.setFile(path);
        throw;
    }
}

// The failures with a path in their message, as fail() raises them; `systemReason`
// where a call of the system's refused.
[[noreturn]] void throwFileCannotCreate(std::string_view path, std::string_view systemReason = {});

}  // namespace tessera
