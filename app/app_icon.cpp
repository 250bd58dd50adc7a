/*
 * Draws the program's icon pixel by pixel, so no picture file is needed. The image starts black,
 * one routine paints the upper and lower bands from small letter bitmaps, and the arrow goes in
 * between last. Each step overwrites pixels of the step before, so their order matters.
 */
#include "app/app_icon.h"

#include <array>
#include <string_view>

namespace tessera {

namespace {

using Glyph = std::array<std::string_view, 5>;

constexpr Glyph kT{"###", ".#.", ".#.", ".#.", ".#."};
constexpr Glyph kE{"###", "#..", "##.", "#..", "###"};
constexpr Glyph kS{"###", "#..", "###", "..#", "###"};
constexpr Glyph kR{"##.", "#.#", "##.", "#.#", "#.#"};
constexpr Glyph kA{".#.", "#.#", "###", "#.#", "#.#"};

// Four blocks of 6 pixels with 2 black pixels between them: 1 + 4 * 6 + 3 * 2 + 1 = 32.
constexpr int kBlockLeft[] = {1, 9, 17, 25};
constexpr int kBlockWidth = 6;
const QRgb kBlockColour[] = {qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 0)};

constexpr QRgb kBlack = 0xFF000000u;
// Alpha 0: setPixel replaces a pixel rather than blending it, so writing this value cuts a hole in
// the block.
constexpr QRgb kClear = 0x00000000u;

// A colour band 9 pixels high whose blocks carry one letter each, cut out of the
// colour and outlined in black.
void paintBand(QImage& image, int top, const std::array<const Glyph*, 4>& letters)
{
    for (int b = 0; b < 4; ++b) {
        for (int y = top; y < top + 9; ++y)
            for (int x = kBlockLeft[b]; x < kBlockLeft[b] + kBlockWidth; ++x)
                image.setPixel(x, y, kBlockColour[b]);
        const Glyph* glyph = letters[static_cast<std::size_t>(b)];
        if (!glyph)
            continue;
        const int gx = kBlockLeft[b] + 1;
        const int gy = top + 2;
        // False for anything outside the 3 x 5 cell, so the outline loop can ask about neighbours
        // beyond the edge without indexing past the glyph.
        auto inGlyph = [&](int x, int y) {
            const int col = x - gx;
            const int row = y - gy;
            return col >= 0 && col < 3 && row >= 0 && row < 5
                   && (*glyph)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#';
        };
        // Covers the letter and a margin of one pixel. Only side neighbours count, so a pixel
        // touching the letter just diagonally keeps the block's colour.
        for (int y = gy - 1; y <= gy + 5; ++y) {
            for (int x = gx - 1; x <= gx + 3; ++x) {
                if (inGlyph(x, y))
                    image.setPixel(x, y, kClear);
                else if (inGlyph(x - 1, y) || inGlyph(x + 1, y) || inGlyph(x, y - 1) || inGlyph(x, y + 1))
                    image.setPixel(x, y, kBlack);
            }
        }
    }
}

}  // namespace

QImage tesseraIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(kBlack);
    paintBand(image, 1, {&kT, &kE, &kS, &kS});
    // The null fourth letter leaves a plain green block.
    paintBand(image, 22, {&kE, &kR, &kA, nullptr});

    const QRgb fuchsia = qRgb(255, 0, 255);
    for (int y = 12; y <= 15; ++y)
        for (int x = 15; x <= 16; ++x)
            image.setPixel(x, y, fuchsia);
    // The arrow's head narrows from 6 to 4 to 2 pixels: x 13 to 18, 14 to 17, 15 to 16.
    for (int row = 0; row < 3; ++row)
        for (int x = 13 + row; x <= 18 - row; ++x)
            image.setPixel(x, 16 + row, fuchsia);
    return image;
}

}  // namespace tessera
