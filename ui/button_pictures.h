// The 16 x 16 pictures of the window's bitmap buttons, each with its disabled
// (embossed) variant, on a transparent background.
#pragma once

#include <QIcon>
#include <QImage>

namespace tessera {

enum class ButtonPicture { FileSelect, Delete, Clear, Up, Down, SaveFile, Run };

QImage normalPicture(ButtonPicture which);
// The subject's dark lines in dark grey with a white line one pixel below and
// right of them; everything else transparent.
QImage disabledPicture(ButtonPicture which);
QIcon buttonIcon(ButtonPicture which);

}  // namespace tessera
