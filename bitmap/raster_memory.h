// How rasters are first made and filled. A large raster is touched for the first time
// right after it is made, and on virtual machines that fault their memory in page by
// page that first touch costs more than filling it. So memory about to be filled is
// handed first to a preparation that only the system can give (huge pages, faulting in
// with one call: files/fresh_memory.h), installed by each program at its start: making
// a white 6000 x 6000 output takes 42 ms against 69 ms without (bench_bitmap's
// freshOutput/6000; the figures are in bench/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessera {

// A raster: rows of pixels as a bitmap stores them.
using Raster = std::vector<std::uint8_t>;

// Called with the memory a raster is about to fill for the first time, before any
// byte of it is written. Only advice: it may not fail, nor change what the memory holds.
using FreshMemoryPreparation = void (*)(void* data, std::size_t size);

// Installs `prepare` for every raster made from now on; nullptr (the start) for none.
void setFreshMemoryPreparation(FreshMemoryPreparation prepare);

// `buffer` resized to `size` for a read into it, its old contents dropped rather than
// moved when it must grow. EOutOfMemory, with `buffer` emptied, when there is no
// memory for it.
void resizeForReading(Raster& buffer, std::size_t size);

// Rasters of an output. EOutOfResources, the output's out-of-memory failure, when
// there is no memory for them.
// `bytes` zero bytes.
Raster zeroRaster(std::size_t bytes);
// `row` repeated `times` times, each byte written once: fresh memory costs most on its
// first touch, so it is not zero-filled first.
Raster repeatedRows(std::span<const std::uint8_t> row, std::size_t times);

}  // namespace tessera
