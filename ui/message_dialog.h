// The application's message box on QMessageBox: the text and caption as given,
// the icon and buttons chosen by the mb:: flags, the answer as IDOK/IDYES/IDNO.
// The button texts are the platform's own, from Qt's translations; the buttons
// carry no pictures, as the About dialog's does not. A Yes/No question must be
// answered with a button: Escape and the title bar's close do nothing. Every box
// is centred over its owner, fits the screen and cannot be minimized.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tessera {

// How every question and report is shown: text, caption, mb:: flags; returns the button's code.
using MessageBoxFunction = std::function<int(const std::string& text, const std::string& caption, int flags)>;

int showMessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags);

}  // namespace tessera
