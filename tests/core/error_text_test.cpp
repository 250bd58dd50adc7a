#include "core/error_text.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(ErrorBoxText, AddsAPeriodUnlessTheLastCharacterSortsAtOrBelowIt)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"ﾌｧｲﾙ /tmp/a.bmp は開けません", "ﾌｧｲﾙ /tmp/a.bmp は開けません."},
        {"ｽﾄﾘｰﾑからの読み込みｴﾗｰ", "ｽﾄﾘｰﾑからの読み込みｴﾗｰ."},  // half-width katakana
        {"終わり。", "終わり。."},  // a Japanese full stop is no period
        {"abc", "abc."},
        {"path/", "path/."},  // "/" is the byte right above "."
        {"done.", "done."},
        {"done ", "done "},
        {"done!", "done!"},
        {"a, b,", "a, b,"},
        {"x-", "x-"},
        {"(x)", "(x)"},
        {"Win32 ｴﾗｰ。ｺｰﾄﾞ: 8.\n", "Win32 ｴﾗｰ。ｺｰﾄﾞ: 8.\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorBoxText(c.message), c.shown) << '"' << c.message << '"';
}

}  // namespace
}  // namespace tessera
