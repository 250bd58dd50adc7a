#include "bitmap/run_length_encoder.h"

#include <algorithm>

namespace tessera {

namespace {

// A code's count is one byte; literal stretches of fewer than 3 pixels cannot be
// written as such (0 0, 0 1 and 0 2 are the escapes) and go as runs of one.
constexpr std::uint64_t kMaxCount = 255;
constexpr std::uint64_t kMinLiteral = 3;
// A repeat shorter than this is cheaper inside a literal stretch than as a run.
constexpr std::uint64_t kWorthARun = 3;

}  // namespace

void RunLengthEncoder::encodeRow(const std::uint8_t* row, bool last, std::vector<std::uint8_t>& out) const
{
    if (bitCount_ == 8)
        encode8(row, out);
    else
        encode4(row, out);
    out.push_back(0);
    out.push_back(last ? 1 : 0);
}

void RunLengthEncoder::encode8(const std::uint8_t* row, std::vector<std::uint8_t>& out) const
{
    const auto runAt = [&](std::uint64_t x) {
        std::uint64_t n = 1;
        while (x + n < width_ && n < kMaxCount && row[x + n] == row[x])
            ++n;
        return n;
    };
    const auto literal = [&](std::uint64_t from, std::uint64_t count) {
        if (count < kMinLiteral) {
            for (std::uint64_t i = 0; i < count; ++i) {
                out.push_back(1);
                out.push_back(row[from + i]);
            }
            return;
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), row + from, row + from + count);
        if (count % 2)
            out.push_back(0);  // literal stretches end on a 16-bit word
    };
    std::uint64_t pending = 0;  // where the literal stretch being gathered starts
    std::uint64_t x = 0;
    while (x < width_) {
        const std::uint64_t run = runAt(x);
        if (run >= kWorthARun || (run == 2 && x == pending && x + run == width_)) {
            literal(pending, x - pending);
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            pending = x;
            continue;
        }
        x += run;
        while (x - pending >= kMaxCount) {
            literal(pending, kMaxCount - 1);  // an even count needs no padding
            pending += kMaxCount - 1;
        }
    }
    literal(pending, x - pending);
}

void RunLengthEncoder::encode4(const std::uint8_t* row, std::vector<std::uint8_t>& out) const
{
    const auto pixel = [row](std::uint64_t x) -> std::uint8_t {
        return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    };
    // A run at 4 bits repeats its first two pixels in turn: solid areas and checkers.
    const auto runAt = [&](std::uint64_t x) {
        std::uint64_t n = std::min<std::uint64_t>(2, width_ - x);
        while (x + n < width_ && n < kMaxCount && pixel(x + n) == pixel(x + n % 2))
            ++n;
        return n;
    };
    const auto single = [&](std::uint64_t x) {
        out.push_back(1);
        out.push_back(static_cast<std::uint8_t>(pixel(x) << 4));
    };
    const auto literal = [&](std::uint64_t from, std::uint64_t count) {
        // Some readers (Pillow) take an odd literal stretch at 4 bits for one pixel
        // shorter: its last pixel goes after it as a run of one, which every reader takes.
        const std::uint64_t stretch = count - count % 2;
        const bool oddOneOut = count % 2 != 0;
        if (stretch < kMinLiteral) {
            for (std::uint64_t i = 0; i < count; ++i)
                single(from + i);
            return;
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(stretch));
        const std::size_t start = out.size();
        for (std::uint64_t i = 0; i < stretch; i += 2)
            out.push_back(
                static_cast<std::uint8_t>(pixel(from + i) << 4 | (i + 1 < stretch ? pixel(from + i + 1) : 0)));
        if ((out.size() - start) % 2)
            out.push_back(0);  // literal stretches end on a 16-bit word
        if (oddOneOut)
            single(from + stretch);
    };
    std::uint64_t pending = 0;
    std::uint64_t x = 0;
    while (x < width_) {
        const std::uint64_t run = runAt(x);
        // Two pixels are always a "run"; only a longer repeat is worth one.
        if (run > kWorthARun || (x == pending && x + run == width_)) {
            literal(pending, x - pending);
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(static_cast<std::uint8_t>(pixel(x) << 4 | (run > 1 ? pixel(x + 1) : 0)));
            x += run;
            pending = x;
            continue;
        }
        ++x;
        if (x - pending == kMaxCount - 1) {
            literal(pending, kMaxCount - 1);
            pending = x;
        }
    }
    literal(pending, x - pending);
}

}  // namespace tessera
