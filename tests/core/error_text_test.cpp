/*
 * Pins the words a user is shown for a failure: the period that closes a message, the text chosen
 * for whatever was thrown, and the system's reason added after it. The inputs are plain strings
 * and exceptions raised on the spot, so no test depends on a file or on another test. The choice
 * of text is driven through a real throw and catch, with the caught exception handed on as a
 * pointer.
 */
#include "core/error_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "bitmap/errors.h"

namespace tessera {
namespace {

// The last byte is compared with the period, 0x2E. Letters, "/" (0x2F) and the bytes of a Japanese
// character in UTF-8 (0x80 and up) lie above it and get a period; as signed chars those last would
// be negative and get none. "-" is 0x2D, so "x-" stays as it is, and so does an empty message.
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

// What every front end shows for each kind of failure: the system's own message, and
// the system's own words for the standard library's failures, never its English.
TEST(FailureText, EveryKindOfFailureHasTheSystemsText)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* shown;
    } cases[] = {
        {"the system's own", [] { fail(Reason::FileCannotOpen, "/no/such/a.bmp"); }, "ﾌｧｲﾙ /no/such/a.bmp は開けません."},
        {"the system's own, with the system's reason",
         [] { fail(Reason::FileCannotOpen, "/locked/a.bmp", "Permission denied"); },
         "ﾌｧｲﾙ /locked/a.bmp は開けません."},
        {"memory exhausted", [] { throw std::bad_alloc(); }, "ﾒﾓﾘが足りません."},
        {"an array too long", [] { throw std::bad_array_new_length(); }, "ﾒﾓﾘが足りません."},
        {"a thread that cannot start",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "ｼｽﾃﾑ ﾘｿｰｽが足りません."},
        {"a container past its limit", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
         "ｼｽﾃﾑ ﾘｿｰｽが足りません."},
        {"any other standard exception", [] { throw std::runtime_error("boom"); }, "ｼｽﾃﾑ ﾘｿｰｽが足りません."},
        {"no exception class at all", [] { throw 42; }, "予期しないエラーが発生しました."},
    };
    for (const auto& c : cases) {
        std::exception_ptr failure;
        try {
            c.raise();
        } catch (...) {
            // Keeps the exception alive beyond the handler, whatever its type, the int included.
            failure = std::current_exception();
        }
        // A case that threw nothing leaves the pointer null and ends the test here.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failureText(failure), c.shown) << c.name;
    }
}

// The command line's spelling: the system's reason in parentheses where the failure
// carries one.
TEST(FailureText, TheSystemsReasonFollowsInParenthesesWhereThereIsOne)
{
    // The reason is the fourth argument. It goes after the text as given, and no period is added.
    const Exception withReason(Reason::FileCannotOpen, "ﾌｧｲﾙ /locked/a.bmp は開けません", "/locked/a.bmp", "Permission denied");
    EXPECT_EQ(withSystemReason("ﾌｧｲﾙ /locked/a.bmp は開けません", withReason),
              "ﾌｧｲﾙ /locked/a.bmp は開けません (Permission denied)");
    const Exception without(Reason::FileCannotOpen, "ﾌｧｲﾙ /no/such/a.bmp は開けません", "/no/such/a.bmp");
    EXPECT_EQ(withSystemReason("ﾌｧｲﾙ /no/such/a.bmp は開けません", without), "ﾌｧｲﾙ /no/such/a.bmp は開けません");
}

}  // namespace
}  // namespace tessera
