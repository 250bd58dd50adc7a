// The join's output file, written a strip at a time: each strip's rows go to their
// places in a temporary file, which takes the target's name only when everything
// succeeded. Its failures wait their turn (PendingOutput): an input that cannot be
// read is the failure shown, even when the file failed too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_writer.h"
#include "core/output_strip.h"
#include "core/pending_output.h"
#include "core/run_length_rows.h"
#include "core/strip_plan.h"
#include "files/atomic_file.h"

namespace tessera {

class StripFile {
public:
    // `shape` is the whole output's size and format, without a raster; `table` says
    // whether its colour table is written whole or as given.
    // With `runLength` (8 and 4 bits, bottom-up) the rows are written as run-length
    // data, one after the other as the strips complete them.
    explicit StripFile(const Bitmap& shape, TableLength table = TableLength::Full,
                       RowOrder order = RowOrder::BottomUp, bool runLength = false);

    // Creates the temporary file, of the output's size, and writes the headers.
    void open(const std::string& path, AtomicFile::Replace replace);
    bool failed() const { return output_.failed(); }
    // Writes `composed`, the pixels of `strip`, at their places in the file.
    void write(const Strip& strip, const OutputStrip& composed);
    // Gives the file the target's name, or raises the failure held.
    void commit();

private:
    const Bitmap shape_;
    const TableLength table_;
    const bool topDown_;
    std::vector<std::uint8_t> header_;
    const unsigned bitCount_;       // of the file's rows
    const std::uint64_t rowBytes_;  // a whole row of the file's
    PendingOutput output_;
    std::vector<std::uint8_t> buffer_;  // the bytes of strips that need the writer's care
    std::optional<RunLengthRows> runLength_;
    std::uint64_t codesWritten_ = 0;
};

}  // namespace tessera
