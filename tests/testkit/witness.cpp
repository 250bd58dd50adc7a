/*
 * Runs ImageMagick or Python as a child process and parses the picture it writes to standard
 * output: a short text header, then raw RGB bytes. Both readers share runPipe() and end in the
 * same WitnessImage. A non-zero exit is a normal result, with ok false and the output as the
 * error. Output that cannot be parsed, or has the wrong length, throws instead, so a broken tool
 * is not mistaken for a refused file.
 */
#include "tests/testkit/witness.h"

#include "tests/testkit/shell.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace tessera::testkit {
namespace {

// What `command` writes on standard output, and whether it exited with 0.
bool runPipe(const std::string& command, std::vector<std::uint8_t>& output)
{
    // popen() hands the command to the shell, which is why callers quote the path.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start " + command);
    char buffer[65536];
    // Reads to the end before pclose(), so the child is not cut off while it still has output to
    // write.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.insert(output.end(), buffer, buffer + n);
    const int status = pclose(pipe);
    // A child killed by a signal counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

WitnessImage readWithImageMagick(const std::string& path)
{
    std::vector<std::uint8_t> output;
    WitnessImage image;
    // The prefix makes ImageMagick read the file as BMP whatever its name. Standard error joins
    // the output so that a refusal brings its message along.
    if (!runPipe("/usr/bin/convert " + shellQuote("bmp:" + path) + " -depth 8 ppm:- 2>&1", output)) {
        image.error.assign(output.begin(), output.end());
        return image;
    }
    // P6, width, height, 255, one white space, then the pixels.
    const std::string text(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(64, output.size())));
    int maxValue = 0, consumed = 0;
    // A space in the format matches line breaks as well, and %n is not counted in the result,
    // hence 3. For "P6", "2 1" and "255" on separate lines, consumed is 10.
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxValue, &consumed) != 3 ||
        maxValue != 255)
        throw std::runtime_error("ImageMagick: unexpected output: " + text);
    image.mode = "ImageMagick";
    // The one extra byte is the white space after 255. Skipping more would lose pixels whose first
    // byte happens to equal a white-space character.
    image.rgb.assign(output.begin() + consumed + 1, output.end());
    if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw std::runtime_error("ImageMagick: short pixel data");
    image.ok = true;
    return image;
}

WitnessImage readWithPillow(const std::string& path)
{
    const std::string command = "/usr/bin/python3 " + shellQuote(TESSERA_SOURCE_DIR "/tests/testkit/witness.py") + " " +
                                shellQuote(path) + " 2>/dev/null";
    std::vector<std::uint8_t> output;
    // Standard error is discarded here, so the error text is what the script prints on standard
    // output.
    const bool exited = runPipe(command, output);

    WitnessImage image;
    const std::string text(output.begin(), output.end());
    if (!exited) {
        image.error = text;
        return image;
    }
    const auto newline = text.find('\n');
    char mode[16] = {};
    // The first line holds width, height and mode, such as "2 1 RGB"; here the pixels start at
    // byte 8 and must be 6 bytes long. The limit of 15 leaves room for the null byte in `mode`.
    if (newline == std::string::npos ||
        std::sscanf(text.substr(0, newline).c_str(), "%d %d %15s", &image.width, &image.height, mode) != 3)
        throw std::runtime_error("witness: unexpected output: " + text.substr(0, 200));
    image.mode = mode;
    image.rgb.assign(output.begin() + static_cast<std::ptrdiff_t>(newline + 1), output.end());
    if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw std::runtime_error("witness: short pixel data");
    // Set last, once the length has been checked, so pixel() can reach every position inside the
    // picture.
    image.ok = true;
    return image;
}

}  // namespace tessera::testkit
