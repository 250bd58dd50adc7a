// The error box, where every failure that ends a handler is shown, and the guard
// that catches a failure at the boundary of each handler, so that nothing
// unwinds into Qt's signal, slot and event code.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "core/error_text.h"
#include "ui/message_dialog.h"

namespace tessera {

// What the desktop shows for the program, and the error box's caption.
inline constexpr std::string_view kApplicationTitle = "Ｔｅｓｓｅｒａ";

// Shows the failure's text (core/error_text.h) under the application title with the error icon and one OK button. A held mouse button
// and an open menu are let go first, so that the box gets the mouse.
void showErrorBox(const MessageBoxFunction& messageBox, std::exception_ptr failure) noexcept;

// Runs `work`; a failure ends it there and goes to the error box. Nothing escapes.
void runGuarded(const MessageBoxFunction& messageBox, const std::function<void()>& work) noexcept;

}  // namespace tessera
