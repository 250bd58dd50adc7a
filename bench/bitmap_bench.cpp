// Throughput of the copy into each output format and of the writer, on tiles like the
// ones users join: photographs, here stood in for by gradients, ripples and noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/output_bitmap.h"
#include "bitmap/pixel_copy.h"
#include "files/fresh_memory.h"
#include "files/save_bitmap_file.h"

namespace tessera {
namespace {

// The programs' preparation of fresh raster memory, measured as they run it.
const bool kAdvised = (installFreshMemoryAdvice(), true);

// A bottom-up 24-bit tile, as the reader leaves a typical input.
Bitmap photoTile(std::int32_t width, std::int32_t height, unsigned seed)
{
    Bitmap b;
    b.kind = RasterKind::Independent;
    b.pixelFormat = PixelFormat::Bit24;
    b.bitCount = 24;
    b.width = width;
    b.height = height;
    b.rowBytes = stride(static_cast<std::uint64_t>(width), 24);
    b.raster.resize(b.rowBytes * static_cast<std::size_t>(height));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (std::int32_t y = 0; y < height; ++y) {
        auto* row = b.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const double ripple = 40 * std::sin(x * 0.05 + seed) * std::cos(y * 0.07);
            const auto channel = [&](double base) {
                return static_cast<std::uint8_t>(std::clamp(base + ripple + noise(random), 0.0, 255.0));
            };
            row[3 * x] = channel(255.0 * x / width);
            row[3 * x + 1] = channel(255.0 * y / height);
            row[3 * x + 2] = channel(128 + 100 * std::sin((x + y) * 0.01));
        }
    }
    return b;
}

Bitmap as32(const Bitmap& tile)
{
    Bitmap b;
    setPixelFormat(b, PixelFormat::Bit32);
    setWidth(b, tile.width);
    setHeight(b, tile.height);
    copyPicture(b, 0, 0, tile);
    return b;
}

Bitmap output(PixelFormat format, std::int32_t width, std::int32_t height)
{
    Bitmap b;
    setPixelFormat(b, format);
    setWidth(b, width);
    setHeight(b, height);
    return b;
}

// A white side x side output at 24 bits, made and dropped: what fresh raster memory
// costs, the figure the raster-memory tunings are held to (bench/README.md). 1200 is
// about a join's strip (4 MiB), 6000 a whole large picture (103 MiB).
void freshOutput(benchmark::State& state)
{
    const auto side = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        auto out = output(PixelFormat::Bit24, side, side);
        benchmark::DoNotOptimize(out.raster.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stride(side, 24)) * side);
}

// One band of the s1 join: 16 tiles of 640 x 480 side by side. Bytes are those of the tiles read.
void copyBand(benchmark::State& state, PixelFormat format, bool from32)
{
    const auto tile24 = photoTile(640, 480, 1);
    const auto tile = from32 ? as32(tile24) : tile24;
    auto band = output(format, 16 * 640, 480);
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i)
            copyPicture(band, i * 640, 0, tile);
        benchmark::DoNotOptimize(band.raster.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 16 * static_cast<std::int64_t>(tile.raster.size()));
    state.SetItemsProcessed(state.iterations() * 16 * 640 * 480);
}

BENCHMARK_CAPTURE(copyBand, 24_to_24, PixelFormat::Bit24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 32_to_32, PixelFormat::Bit32, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_32, PixelFormat::Bit32, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_16, PixelFormat::Bit16, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_15, PixelFormat::Bit15, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_8, PixelFormat::Bit8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_4, PixelFormat::Bit4, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBand, 24_to_1, PixelFormat::Bit1, false)->Unit(benchmark::kMillisecond);

std::string benchPath()
{
    return "/tmp/tessera-bench-" + std::to_string(::getpid()) + ".bmp";
}

// A 4096 x 4096 output from 8 x 8 tiles of 512 x 512 at 24 bits: copy every tile, then
// write the file as a new one (the wait for the disk when replacing is saveOnly's).
// Bytes are those of the file.
void joinAndSave(benchmark::State& state, PixelFormat format)
{
    std::vector<Bitmap> tiles;
    for (unsigned k = 0; k < 4; ++k)
        tiles.push_back(photoTile(512, 512, k));
    auto out = output(format, 4096, 4096);
    const auto path = benchPath();
    for (auto _ : state) {
        for (int t = 0; t < 64; ++t)
            copyPicture(out, (t % 8) * 512, (t / 8) * 512, tiles[static_cast<std::size_t>(t % 4)]);
        SaveBitmapFile(path, out);
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bitmapFileSize(out)));
}

// A new file is handed to the system; one that replaces a file waits until its data
// is on the device.
enum class Target { New, Existing };

void saveOnly(benchmark::State& state, PixelFormat format, Target target)
{
    auto out = output(format, 4096, 4096);
    const auto tile = photoTile(512, 512, 3);
    for (int t = 0; t < 64; ++t)
        copyPicture(out, (t % 8) * 512, (t / 8) * 512, tile);
    const auto path = benchPath();
    if (target == Target::Existing)
        SaveBitmapFile(path, out);
    for (auto _ : state) {
        SaveBitmapFile(path, out);
        if (target == Target::New) {
            state.PauseTiming();
            std::remove(path.c_str());
            state.ResumeTiming();
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bitmapFileSize(out)));
}

BENCHMARK(freshOutput)->Arg(1200)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 32, PixelFormat::Bit32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 24, PixelFormat::Bit24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 16, PixelFormat::Bit16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 15, PixelFormat::Bit15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 8, PixelFormat::Bit8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 4, PixelFormat::Bit4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(joinAndSave, 1, PixelFormat::Bit1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is what counts for a save: the flush to disk waits without using the CPU.
BENCHMARK_CAPTURE(saveOnly, 24_replacing, PixelFormat::Bit24, Target::Existing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(saveOnly, 24_new, PixelFormat::Bit24, Target::New)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(saveOnly, 32_new, PixelFormat::Bit32, Target::New)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(saveOnly, 8_new, PixelFormat::Bit8, Target::New)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessera
