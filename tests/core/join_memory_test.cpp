// The join's memory follows the file, not what its header claims: files of a few
// bytes whose headers describe huge pictures are joined in a child process whose
// address space may grow by no more than 64 MiB.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "core/image_probe.h"
#include "core/join.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSERA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSERA_SANITIZED 1
#endif
#endif

namespace tessera {
namespace {

using namespace testkit;

constexpr std::uint64_t kCeiling = std::uint64_t{64} << 20;

// The process's address space now, in bytes.
std::uint64_t addressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Runs `body` in a child process whose address space may grow by at most `allowance`
// bytes, and returns what it reports, or how it died.
std::string reportUnderCeiling(std::uint64_t allowance, const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{addressSpace() + allowance, addressSpace() + allowance};
        std::string report;
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            report = "no limit";
        } else {
            try {
                report = body();
            } catch (const std::exception& e) {
                report = e.what();
            }
        }
        (void)!write(channel[1], report.data(), report.size());
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child died (status " + std::to_string(status) + ")";
    return report;
}

class Silent : public JoinHost {
public:
    int messageBox(const std::string&, const std::string&, int) override { return IDYES; }
    void showPreview(const std::string&) override {}
};

// Headers whose pictures the files do not hold: short data is accepted, and the rows
// missing read as zero.
BmpSpec claiming(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::size_t dataBytes)
{
    BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitCount = bitCount;
    if (bitCount <= 8)
        recipe.table.assign(std::size_t{1} << bitCount, RgbQuad{});
    recipe.pixels.assign(dataBytes, 0x5A);
    return recipe;
}

TEST(JoinMemory, FilesClaimingHugePicturesJoinWithinTheCeiling)
{
#ifdef TESSERA_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    const struct {
        const char* name;
        BmpSpec file;
        std::size_t fileSize;
        std::size_t count;
        PixelFormat format;
        std::string expected;  // "joined", or the failure shown
        std::uint64_t outputSize = 0;
    } cases[] = {
        {"0x3FFFFFFF x 1 at 4 bits, joined at 1 bit", claiming(0x3FFFFFFF, 1, 4, 0), 118, 1, PixelFormat::Bit1,
         "joined", 62 + 134217728},
        {"0x3FFFFFFF x 1 at 4 bits, joined at 32 bits", claiming(0x3FFFFFFF, 1, 4, 0), 118, 1, PixelFormat::Bit32,
         "ｼｽﾃﾑ ﾘｿｰｽが足りません"},
        {"32767 x 32767 at 32 bits, joined at 1 bit", claiming(32767, 32767, 32, 0), 54, 1, PixelFormat::Bit1,
         "joined", 62 + 4096ull * 32767},
        {"8192 x 8192 at 1 bit, 64 rows held, two in a row", claiming(8192, 8192, 1, 64 * 1024), 65598, 2,
         PixelFormat::Bit1, "joined", 62 + 2048ull * 8192},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto input = dir.file("claims.bmp");
        writeFile(input, buildBmp(c.file));
        ASSERT_EQ(std::filesystem::file_size(input), c.fileSize) << c.name;
        const auto output = dir.file("out.bmp");
        const std::string report = reportUnderCeiling(kCeiling, [&] {
            ImageList list;
            for (std::size_t i = 0; i < c.count; ++i)
                AddImageFile(list, input);
            LayoutFields fields;
            RefreshState(list, {}, fields);
            Silent host;
            const JoinOutcome outcome = JoinImages({list, {}, fields, c.format, output}, host);
            return std::string(outcome == JoinOutcome::Joined ? "joined" : "not joined");
        });
        EXPECT_EQ(report, c.expected) << c.name;
        if (c.outputSize) {
            std::error_code absent;
            EXPECT_EQ(std::filesystem::file_size(output, absent), c.outputSize) << c.name;
        }
    }
}

}  // namespace
}  // namespace tessera
