// Writes the program's icon as a PNG file for the desktop's icon theme.
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessera-icon OUTPUT.png\n");
        return 2;
    }
    return tessera::tesseraIcon().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
