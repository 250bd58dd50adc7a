/*
 * Runs a Python script through the shell and turns its standard output into a WitnessImage. A
 * failed run gives ok = false with that output as the error text. On success the output is a line
 * with width, height and mode, then raw RGB bytes; output that breaks this format throws instead.
 */
#include "tests/testkit/witness.h"

#include "tests/testkit/shell.h"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace tessera::testkit {
WitnessImage readWithPillow(const std::string& path)
{
    const std::string command = "/usr/bin/python3 " + shellQuote(TESSERA_SOURCE_DIR "/tests/testkit/witness.py") + " " +
                                shellQuote(path) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start python3");
    std::vector<std::uint8_t> output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.insert(output.end(), buffer, buffer + n);
    const int status = pclose(pipe);

    WitnessImage image;
    const std::string text(output.begin(), output.end());
    // Tested before any parsing; death by a signal counts as failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        image.error = text;
        return image;
    }
    const auto newline = text.find('\n');
    char mode[16] = {};
    if (newline == std::string::npos ||
        std::sscanf(text.substr(0, newline).c_str(), "%d %d %15s", &image.width, &image.height, mode) != 3)
        throw std::runtime_error("witness: unexpected output: " + text.substr(0, 200));
    image.mode = mode;
    // After "3 2 RGB" the newline is at 7, so the pixels start at 8 and must number 3 * 2 * 3 = 18
    // bytes.
    image.rgb.assign(output.begin() + static_cast<std::ptrdiff_t>(newline + 1), output.end());
    if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw std::runtime_error("witness: short pixel data");
    image.ok = true;
    return image;
}

}  // namespace tessera::testkit
