// The application's message box on QMessageBox: the text and caption as given,
// the icon and buttons chosen by the mb:: flags, the answer as IDOK/IDYES/IDNO.
// The button texts are the platform's own, from Qt's translations.
#pragma once

#include <string>

class QWidget;

namespace tessera {

int showMessageBox(QWidget* parent, const std::string& text, const std::string& caption, int flags);

}  // namespace tessera
