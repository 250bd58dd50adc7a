// The program's 32 x 32 icon, also shown in the About dialog.
#pragma once

#include <QImage>

namespace tessera {

// On a black square, "TESS" and "ERA" in see-through letters with black outlines:
// the upper line on red, aqua, yellow and lime blocks along the top, the lower on
// the same colours along the bottom, a small fuchsia arrow pointing down between.
QImage tesseraIcon();

}  // namespace tessera
