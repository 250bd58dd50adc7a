// The join gives its output the name only at the end, and never in place of a file
// the user was not asked about: one that appears at the output path while the join
// runs (another program's, another join's) is left as it is and the join fails.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "core/join.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;

// Answers the overwrite question with yes and, at the first progress report (the
// output has been started by then), runs `meanwhile`.
class HookedHost : public JoinHost {
public:
    std::function<void()> meanwhile;
    bool asked = false;
    bool done = false;

    int messageBox(const std::string& text, const std::string&, int flags) override
    {
        asked = asked || (flags & mb::YESNO) != 0;
        done = done || text == joinText::kDone;
        return IDYES;
    }
    void showPreview(const std::string&) override {}
    void progress(std::size_t, std::size_t) override
    {
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
    }
};

TEST(JoinCommit, AFileThatAppearsDuringTheJoinIsReplacedOnlyIfTheUserWasAsked)
{
    const std::vector<std::uint8_t> newcomer{'n', 'e', 'w'};
    const struct {
        const char* name;
        bool existedBefore;  // so the user was asked and said yes
    } cases[] = {
        {"not asked", false},
        {"asked and agreed", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ImageList list;
        for (const char* name : {"a.bmp", "b.bmp"}) {
            BmpSpec recipe;
            recipe.width = recipe.height = 4;
            recipe.pixels = std::vector<std::uint8_t>(4 * 4 * 3, 0x80);
            writeFile(dir.file(name), buildBmp(recipe));
            list.append({dir.file(name), "4", "4", "24bit"});
        }
        const WrapSettings wrap;
        LayoutFields fields;
        RefreshState(list, wrap, fields);
        const auto out = dir.file("out.bmp");
        if (c.existedBefore)
            writeFile(out, {'o', 'l', 'd'});

        HookedHost host;
        host.meanwhile = [&] { writeFile(out, newcomer); };
        const auto join = [&] { JoinImages({list, wrap, fields, PixelFormat::Bit24, out}, host); };
        if (c.existedBefore) {
            join();
            EXPECT_TRUE(host.done) << c.name;
            EXPECT_NE(readFile(out), newcomer) << c.name;
        } else {
            EXPECT_EQ(failureOfCall(join),
                      failureOf<EFCreateError>(Reason::FileCannotCreate, "ﾌｧｲﾙ " + out + " を作成できません"))
                << c.name;
            EXPECT_FALSE(host.done) << c.name;
            EXPECT_EQ(readFile(out), newcomer) << c.name;
        }
        EXPECT_EQ(host.asked, c.existedBefore) << c.name;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "out.bmp"})) << c.name;
    }
}

}  // namespace
}  // namespace tessera
