// Writes the program's icon as a PNG file for the desktop's icon theme, at the
// theme's sizes: whole multiples keep the drawn pixels sharp, other sizes are
// smoothed.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "app/app_icon.h"

int main(int argc, char** argv)
{
    int size = 0;
    const std::string_view sizeText = argc == 3 ? argv[2] : "";
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (argc != 3 || error != std::errc{} || end != sizeText.data() + sizeText.size() || size < 1) {
        std::fprintf(stderr, "usage: tessera-icon OUTPUT.png SIZE\n");
        return 2;
    }
    const QImage drawn = tessera::tesseraIcon();
    const auto mode = size % drawn.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    return drawn.scaled(size, size, Qt::IgnoreAspectRatio, mode).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
