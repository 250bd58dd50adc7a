// The failures of Tessera: one exception class per kind of failure, each carrying
// the exact Japanese message the user sees. They are raised deep down and caught
// once, at the edge (the window's error box, the command line's main).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessera {

// Root of every failure Tessera reports. what() is the message in UTF-8.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EFOpenError : public Exception { public: using Exception::Exception; };
class EFCreateError : public Exception { public: using Exception::Exception; };
class EReadError : public Exception { public: using Exception::Exception; };
class EWriteError : public Exception { public: using Exception::Exception; };
class EInvalidGraphic : public Exception { public: using Exception::Exception; };
class EWin32Error : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EOutOfMemory : public Exception { public: using Exception::Exception; };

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

// Puts `value` in place of the single %s of `pattern`, unchanged.
std::string format(std::string_view pattern, std::string_view value);
}  // namespace messages

// The failures with a path in their message.
[[noreturn]] void throwFileCannotOpen(std::string_view path);
[[noreturn]] void throwFileCannotCreate(std::string_view path);

}  // namespace tessera
