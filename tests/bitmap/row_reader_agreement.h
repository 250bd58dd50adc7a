// The row reader checked against the whole-file reader: the same failure, the same
// shape, and in every strip the pixels LoadBitmapFile holds in those rows and columns.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tessera {

// Reads `path` along every access order: the file's own row order in strips, the
// opposite order, random strips, and column ranges starting at 0, 32 and 64 (each row
// read with several ranges in turn), as top-down strips and as strips in the file's
// own row order.
::testing::AssertionResult rowReaderAgreesWithFullRead(const std::string& path);

}  // namespace tessera
