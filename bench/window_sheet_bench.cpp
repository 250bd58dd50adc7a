// The window's join of many small tiles, without the window: the list made as the
// window makes it (each file probed, none kept open), then JoinImages, which opens
// every input itself before reading any. Times the join alone, RUNS times after one
// warm-up, and prints the median and the fastest run; the output is removed before each.
//   build/bench/bench_window_sheet LIST OUT [RUNS] [WRAP] [DEPTH]
// LIST names the tiles, one per line (sheets_bench.sh makes one of 4096).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/image_list.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "core/layout_state.h"
#include "files/open_file_budget.h"

namespace {

using namespace tessera;

// Answers yes to the question of replacing the output and shows nothing.
class QuietHost : public JoinHost {
public:
    int messageBox(const std::string&, const std::string&, int flags) override
    {
        return flags & mb::YESNO ? IDYES : IDOK;
    }
    void showPreview(const std::string&) override {}
};

std::optional<PixelFormat> formatOf(int bits)
{
    switch (bits) {
    case 32: return PixelFormat::Bit32;
    case 24: return PixelFormat::Bit24;
    case 8: return PixelFormat::Bit8;
    default: return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LIST OUT [RUNS] [WRAP] [DEPTH]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 20;
    const long wrap = argc > 4 ? std::atol(argv[4]) : 64;
    const auto format = formatOf(argc > 5 ? std::atoi(argv[5]) : 24);
    raiseOpenFileLimit();
    ImageList list;
    std::ifstream names(argv[1]);
    for (std::string path; std::getline(names, path);)
        AddImageFile(list, path);
    LayoutFields fields;
    const WrapSettings wrapping{true, wrap};
    RefreshState(list, wrapping, fields);
    QuietHost host;
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        std::filesystem::remove(out);
        const auto start = std::chrono::steady_clock::now();
        if (JoinImages({list, wrapping, fields, format, out}, host) != JoinOutcome::Joined) {
            std::fprintf(stderr, "the join failed\n");
            return 1;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (run > 0)
            times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu inputs: median %.1f ms, fastest %.1f ms over %d runs\n", list.count(),
                times[times.size() / 2], times.front(), runs);
    return 0;
}
