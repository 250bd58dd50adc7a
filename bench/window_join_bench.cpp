// Times the window's join of three 6000 x 6000 24-bit tiles in one row, from the
// click on the run button to the success box, against `tessera-cli join` of the same
// tiles; reports the window's growth in peak memory and the command line's peak, and
// checks that both wrote the same bytes. Run on demand, headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_join CLI DIR [RUNS] [DEPTH]
// CLI is tessera-cli; DIR receives the tiles (made on first use, 324 MB) and both
// outputs. DEPTH is the output's bits per pixel (default 24).
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app_look.h"
#include "files/fresh_memory.h"
#include "app/application.h"
#include "bitmap/bmp_writer.h"
#include "bench/median.h"
#include "bitmap/output_bitmap.h"
#include "core/join.h"
#include "ui/main_window.h"

using namespace tessera;
using tessera::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kTileSide = 6000;
constexpr int kTiles = 3;
const char* const kDepths[] = {"32", "24", "16", "15", "8", "4", "1"};  // the order of cbPalleat

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A tile of gradients, each tile in its own hues, written row by row.
void writeTile(const std::string& path, int index)
{
    Bitmap shape;
    setPixelFormat(shape, PixelFormat::Bit24);
    shape.width = kTileSide;
    shape.height = kTileSide;
    const auto header = bitmapFileHeader(shape);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(stride(kTileSide, 24), 0);
    for (std::int32_t y = 0; y < kTileSide; ++y) {
        for (std::int32_t x = 0; x < kTileSide; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<char>(x / 24 + index * 80);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(y / 24);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>((x + y) / 48 * (index + 1));
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

std::vector<std::string> makeTiles(const std::string& dir)
{
    std::vector<std::string> tiles;
    Bitmap shape;
    setPixelFormat(shape, PixelFormat::Bit24);
    shape.width = kTileSide;
    shape.height = kTileSide;
    for (int i = 0; i < kTiles; ++i) {
        const std::string path = dir + "/tile" + std::to_string(i + 1) + ".bmp";
        std::error_code error;
        if (std::filesystem::file_size(path, error) != bitmapFileSize(shape))
            writeTile(path, i);
        tiles.push_back(path);
    }
    return tiles;
}

// Kibibytes of a "Vm...:" line of /proc/self/status.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Makes the peak resident size start again from the present one.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Run {
    double ms = 0;
    long peakKiB = 0;
    bool ok = false;
};

Run runCli(const std::string& cli, const std::vector<std::string>& tiles, const std::string& output,
           const char* depth)
{
    std::vector<std::string> args{cli, "join", "--depth", depth, "-o", output};
    args.insert(args.end(), tiles.begin(), tiles.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::filesystem::remove(output);
    ::sync();  // earlier runs' outputs written back before the clock starts
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Its success message is not the benchmark's output.
        if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout); !quiet)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {msSince(start), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

struct WindowRun : Run {
    long growthOverPeakKiB = 0;  // the peak after the join over the peak before it
};

WindowRun runWindow(TfrmMain& window, const std::string& output, std::vector<std::string>& boxes,
                    std::optional<Clock::time_point>& done)
{
    std::filesystem::remove(output);
    ::sync();
    QCoreApplication::processEvents();
    boxes.clear();
    done.reset();
    const long peakBefore = statusKiB("VmHWM:");
    const long residentBefore = statusKiB("VmRSS:");
    const bool reset = resetPeak();
    const auto start = Clock::now();
    QTest::mouseClick(window.bbRun, Qt::LeftButton);
    WindowRun run;
    run.ms = done ? std::chrono::duration<double, std::milli>(*done - start).count() : -1;
    QCoreApplication::processEvents();  // the preview painted
    const long peakAfter = statusKiB("VmHWM:");
    run.peakKiB = reset ? peakAfter - residentBefore : -1;
    run.growthOverPeakKiB = std::max(0L, peakAfter - peakBefore);
    run.ok = done && boxes.size() == 1;
    return run;
}

bool sameBytes(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())))
            return false;
    }
    return fa.eof() && fb.eof();
}

}  // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    applyAppLook(app);
    installFreshMemoryAdvice();
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_window_join CLI DIR [RUNS] [DEPTH]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const std::string dir = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const char* depth = argc > 4 ? argv[4] : "24";
    const auto choice = std::find_if(std::begin(kDepths), std::end(kDepths),
                                     [&](const char* d) { return std::strcmp(d, depth) == 0; });
    if (choice == std::end(kDepths)) {
        std::fprintf(stderr, "bench_window_join: no depth %s\n", depth);
        return 2;
    }
    std::filesystem::create_directories(dir);
    const auto tiles = makeTiles(dir);
    const std::string cliOutput = dir + "/cli.bmp", windowOutput = dir + "/window.bmp";

    TfrmMain window;
    window.FormCreate();
    std::vector<std::string> boxes;
    std::optional<Clock::time_point> done;
    const auto record = [&](const std::string& text, const std::string&, int) {
        if (text == joinText::kDone)
            done = Clock::now();
        boxes.push_back(text);
        return IDOK;
    };
    window.dialogs.messageBox = record;
    app.messageBox = record;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QStringList paths;
    for (const auto& t : tiles)
        paths << QString::fromStdString(t);
    window.dialogs.openFiles = [paths] { return paths; };
    QTest::mouseClick(window.bbFileSelect, Qt::LeftButton);
    window.cbPalleat->setCurrentIndex(static_cast<int>(choice - std::begin(kDepths)));
    window.edFileSave->setText(QString::fromStdString(windowOutput));
    if (!boxes.empty()) {
        std::fprintf(stderr, "bench_window_join: adding the tiles failed: %s\n", boxes.front().c_str());
        return 1;
    }

    std::vector<double> cliMs, windowMs;
    long cliPeak = 0, windowPeak = 0, windowGrowth = 0;
    std::printf("window join of %d x %d x %d 24-bit tiles in a row, %s-bit output, %d runs\n", kTiles, kTileSide,
                kTileSide, depth, runs);
    for (int r = 0; r < runs; ++r) {
        const Run c = runCli(cli, tiles, cliOutput, depth);
        const WindowRun w = runWindow(window, windowOutput, boxes, done);
        if (!c.ok || !w.ok) {
            std::fprintf(stderr, "bench_window_join: run %d failed (cli %s, window: %s)\n", r + 1,
                         c.ok ? "ok" : "failed", boxes.empty() ? "no box" : boxes.front().c_str());
            return 1;
        }
        cliMs.push_back(c.ms);
        windowMs.push_back(w.ms);
        cliPeak = std::max(cliPeak, c.peakKiB);
        windowPeak = std::max(windowPeak, w.peakKiB);
        if (r == 0)
            windowGrowth = w.growthOverPeakKiB;
        std::printf("run %d: cli %.0f ms, peak %.1f MiB | window %.0f ms, peak %.1f MiB over its resident size at "
                    "the click\n",
                    r + 1, c.ms, c.peakKiB / 1024.0, w.ms, w.peakKiB / 1024.0);
    }
    const bool same = sameBytes(cliOutput, windowOutput);
    std::printf("median: cli %.0f ms, window %.0f ms (%.2fx; target <= 1.5x); outputs %s\n"
                "peak: cli %.1f MiB; the window's growth over its peak before the first join %.1f MiB, over its "
                "resident size at a click at most %.1f MiB (target <= 96 MiB)\n",
                median(cliMs), median(windowMs), median(windowMs) / median(cliMs), same ? "the same bytes" : "DIFFER",
                cliPeak / 1024.0, windowGrowth / 1024.0, windowPeak / 1024.0);
    return same ? 0 : 1;
}
