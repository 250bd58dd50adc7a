// The error box, where every failure that ends a handler is shown, and the guard
// that catches a failure at the boundary of each handler, so that nothing
// unwinds into Qt's signal, slot and event code.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "ui/message_dialog.h"

namespace tessera {

// What the desktop shows for the program, and the error box's caption.
inline constexpr std::string_view kApplicationTitle = "Ｔｅｓｓｅｒａ";

// Said for a failure that carries no message of its own.
inline constexpr std::string_view kUnexpectedFailure = "予期しないエラーが発生しました";

// The message of a failure: the exception's own; memory exhausted anywhere in
// the standard library gives the system's text for it; anything thrown that is
// no standard exception gives kUnexpectedFailure.
std::string failureMessage(std::exception_ptr failure);

// Shows the failure's message, finished with "." where it needs one, under the
// application title with the error icon and one OK button. A held mouse button
// and an open menu are let go first, so that the box gets the mouse.
void showErrorBox(const MessageBoxFunction& messageBox, std::exception_ptr failure) noexcept;

// Runs `work`; a failure ends it there and goes to the error box. Nothing escapes.
void runGuarded(const MessageBoxFunction& messageBox, const std::function<void()>& work) noexcept;

}  // namespace tessera
