// The look every window of the program shares: style, font, language.
#pragma once

#include <QFont>

class QApplication;

namespace tessera {

// "ＭＳ Ｐゴシック" where it exists, else a Japanese proportional font, 12 pixels high.
QFont windowFont();

// Sets the style, the window font, the Japanese locale and Qt's own Japanese texts
// (the buttons of message boxes, the file dialogs).
void applyAppLook(QApplication& app);

}  // namespace tessera
