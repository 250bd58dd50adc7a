#include "ui/button_pictures.h"

#include <QPixmap>

#include <array>
#include <string_view>

namespace tessera {

namespace {

using Art = std::array<std::string_view, 16>;

// One character per pixel; '.' is transparent. The sixteen classic colours.
QRgb colourOf(char c)
{
    switch (c) {
    case 'k': return qRgb(0, 0, 0);
    case 'w': return qRgb(255, 255, 255);
    case 'l': return qRgb(192, 192, 192);
    case 'd': return qRgb(128, 128, 128);
    case 'r': return qRgb(255, 0, 0);
    case 'y': return qRgb(255, 255, 0);
    case 'b': return qRgb(0, 0, 255);
    case 'a': return qRgb(0, 255, 255);
    default: return qRgba(0, 0, 0, 0);
    }
}

// An open folder with a tab; back panel yellow/white, front flap yellow/light grey.
constexpr Art kFolder{
    "................",
    "................",
    "................",
    ".kkkk...........",
    "kywywk..........",
    "kwywywkkkkkkk...",
    "kywywywywywyk...",
    "kwywywkkkkkkkkkk",
    "kywywkylylylylyk",
    "kwywkylylylylyk.",
    "kywkylylylylyk..",
    "kwkylylylylyk...",
    "kkylylylylylk...",
    "kkkkkkkkkkkk....",
    "................",
    "................",
};

// Scissors cutting a sheet: the sheet with a folded corner and lines of text,
// blue finger rings, one blade under the sheet to the edge, one slanting down.
constexpr Art kScissors{
    "........kkkkk...",
    "........kwwwkk..",
    "........kwkwkwk.",
    "........kwwwwwwk",
    "........kwkkkkwk",
    "........kwwwwwwk",
    "........kwkkkwwk",
    ".bbb....kwwwwwwk",
    "b...b...kkkkkkkk",
    "b...bkkkkkkkkkkk",
    "b...bkwlwlwlwlwk",
    ".bbbkkkkkkkkkkkk",
    ".bbbkkk.........",
    "b...b.kkk.......",
    "b...b...kkk.....",
    ".bbb......kkk...",
};

// A waste bin: lid with a handle, ribbed body, a short handle on each side.
constexpr Art kBin{
    "................",
    "......kkkk......",
    "......k..k......",
    "..kkkkkkkkkkk...",
    "..klllllllllk...",
    "..kkkkkkkkkkk...",
    "...kwldwldwk....",
    ".kkkwldwldwkkk..",
    ".k.kwldwldwk.k..",
    ".kkkwldwldwkkk..",
    "...kwldwldwk....",
    "...kwldwldwk....",
    "...kwldwldwk....",
    "...kwldwldwk....",
    "...kkkkkkkkk....",
    "................",
};

// A red arrow pointing up: a head 9 wide and 10 high on a shaft to the bottom edge.
constexpr Art kUp{
    ".......k........",
    "......krk.......",
    "......krk.......",
    ".....krrrk......",
    ".....krrrk......",
    "....krrrrrk.....",
    "....krrrrrk.....",
    "...krrrrrrrk....",
    "...krrrrrrrk....",
    "...kkkkrkkkk....",
    "......krk.......",
    "......krk.......",
    "......krk.......",
    "......krk.......",
    "......krk.......",
    "......krk.......",
};

// A floppy disk: white label with a red strip and a grey mark, grey shutter with a slot.
constexpr Art kFloppy{
    "kkkkkkkkkkkkkkk.",
    "kkrrrrrrrrrkkkk.",
    "kkwwwwwwwwwkddk.",
    "kkwkkkkkkwwkddk.",
    "kkwwwwwwwwwkkkk.",
    "kkwkkkkkwwwkkkk.",
    "kkwwwwwwwwwkkkk.",
    "kkkkkkkkkkkkkkk.",
    "kkkkkkkkkkkkkkk.",
    "kkkllllllllkkkk.",
    "kkkllkkllllkkkk.",
    "kkkllkkllllkkkk.",
    "kkkllkkllllkkkk.",
    "kkkllllllllkkkk.",
    ".kkkkkkkkkkkkkk.",
    "................",
};

// A start button: aqua frame, black frame, raised bevel, a black triangle pointing right.
constexpr Art kRun{
    "aaaaaaaaaaaaaaa.",
    "akkkkkkkkkkkkka.",
    "akwwwwwwwwwwdka.",
    "akw.........dka.",
    "akw...k.....dka.",
    "akw...kk....dka.",
    "akw...kkk...dka.",
    "akw...kkkk..dka.",
    "akw...kkk...dka.",
    "akw...kk....dka.",
    "akw...k.....dka.",
    "akw.........dka.",
    "akwddddddddddka.",
    "akkkkkkkkkkkkka.",
    "aaaaaaaaaaaaaaa.",
    "................",
};

constexpr bool isSquare16(const Art& art)
{
    for (auto row : art)
        if (row.size() != 16)
            return false;
    return true;
}
static_assert(isSquare16(kFolder) && isSquare16(kScissors) && isSquare16(kBin) && isSquare16(kUp)
              && isSquare16(kFloppy) && isSquare16(kRun));

QImage paint(const Art& art, bool flipVertically)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        const auto row = art[static_cast<std::size_t>(flipVertically ? 15 - y : y)];
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, colourOf(row[static_cast<std::size_t>(x)]));
    }
    return image;
}

}  // namespace

QImage normalPicture(ButtonPicture which)
{
    switch (which) {
    case ButtonPicture::FileSelect: return paint(kFolder, false);
    case ButtonPicture::Delete: return paint(kScissors, false);
    case ButtonPicture::Clear: return paint(kBin, false);
    case ButtonPicture::Up: return paint(kUp, false);
    case ButtonPicture::Down: return paint(kUp, true);
    case ButtonPicture::SaveFile: return paint(kFloppy, false);
    case ButtonPicture::Run: return paint(kRun, false);
    }
    return {};
}

QImage disabledPicture(ButtonPicture which)
{
    const QImage normal = normalPicture(which);
    // The lines of the subject: opaque pixels darker than light grey.
    auto isLine = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= 16 || y >= 16)
            return false;
        const QRgb c = normal.pixel(x, y);
        return qAlpha(c) != 0 && qGray(c) < 160;
    };
    QImage out(16, 16, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (isLine(x, y))
                out.setPixel(x, y, qRgb(128, 128, 128));
            else if (isLine(x - 1, y - 1))
                out.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return out;
}

QIcon buttonIcon(ButtonPicture which)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normalPicture(which)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(normalPicture(which)), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(disabledPicture(which)), QIcon::Disabled);
    return icon;
}

}  // namespace tessera
