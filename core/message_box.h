// The message box the join and the window ask through, with the flag and answer
// codes of the platform the program was first written for, so that callers and
// tests speak one vocabulary.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

namespace mb {
inline constexpr int OK = 0x00;
inline constexpr int YESNO = 0x04;
inline constexpr int ICONERROR = 0x10;
inline constexpr int ICONQUESTION = 0x20;
inline constexpr int ICONWARNING = 0x30;
}  // namespace mb

inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class MessageBoxHost {
public:
    virtual ~MessageBoxHost() = default;
    // Shows `text` under `caption`; returns the code of the button pressed.
    virtual int messageBox(const std::string& text, const std::string& caption, int flags) = 0;
};

}  // namespace tessera
