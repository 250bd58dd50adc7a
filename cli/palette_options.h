// The join's options for colour tables and dithering: the table (fixed, adaptive,
// kept or from a file), its transparent entry, and the dither. Kept apart from the
// other options, as the sheet's are, so that each reads as one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/join_request.h"
#include "palette/shared_table.h"

namespace tessera::cli {

// What the options ask of a join's colours, with a palette file read.
struct PaletteRequest {
    PaletteChoice palette = PaletteChoice::Fixed;
    std::vector<RgbQuad> givenTable;
    std::optional<std::uint8_t> reservedEntry;
    bool dither = false;
    bool orderedDither = false;

    // Puts it into `request`: with a reserved entry, that entry is also the fill.
    void applyTo(JoinRequest& request) const;
};

class PaletteOptions {
public:
    // When args[i] is one of these options, takes it with its value (i moves on to
    // it) and returns true. Raises UsageError for a value that cannot be carried out.
    bool take(std::span<const std::string_view> args, std::size_t& i);

    // The options checked against each other and against the output's format, and the
    // palette file read. Raises UsageError for what cannot be served, and the file's
    // own failures where it cannot be opened or is a broken BMP.
    PaletteRequest request(PixelFormat format) const;

    // What a join that kept the inputs' table says of an input or entry it cannot keep.
    std::string problemText(const SharedTableError& problem) const;

private:
    std::string optionText() const;

    PaletteChoice palette_ = PaletteChoice::Fixed;
    std::string file_;  // with PaletteChoice::Given
    std::optional<std::int64_t> transparent_;
    bool dither_ = false;
    bool ordered_ = false;
};

// What the help says of them.
extern const char* const kPaletteOptionsHelp;

}  // namespace tessera::cli
