// What tessera-cli does before and after its commands: its own help, and the last
// word on failures that no command foresaw.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/shell.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

TEST(CommandLine, ItsOwnTextIsItsResult)
{
    TempDir dir;
    const struct {
        std::string args;
        std::string redirect;
        int status;
    } cases[] = {
        {"--help", "", 0},
        {"--version", "", 0},
        {"--help", ">/dev/full", 1},
        {"--version", ">/dev/full", 1},
        {"--version", ">&-", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + " " + c.redirect);
        const auto run = runShell(shellCommand(TESSERA_CLI, {c.args}) + " " + c.redirect, dir);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0)
            EXPECT_EQ(run.err, "");
        else
            EXPECT_EQ(run.err.rfind("tessera-cli: cannot write the output: ", 0), 0u) << run.err;
    }
}

// With too little address space for a second thread's stack, the join cannot run;
// whatever it meets, the program must end with a message and status 1, not abort.
TEST(CommandLine, AnUnforeseenFailureEndsWithAMessageAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
#endif
    TempDir dir;
    writeFile(dir.file("a.bmp"), buildBmp({}));
    const auto run = runShell("ulimit -v 8000 && " + shellCommand(TESSERA_CLI, {"join", "-o", "out.bmp", "a.bmp", "a.bmp"}),
                              dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
}

}  // namespace
}  // namespace tessera
