/*
 * Holds each listed failure to its exception class, its Reason and its exact text. A table pairs a
 * reason and its subject with the expected failure; a loop raises it through fail, catches it with
 * failureOfCall and compares the two, then asks messageOf for the same text. throwFileCannotCreate
 * is held to a row of the same table at the end, so the expected text is written once.
 */
#include "bitmap/errors.h"

#include <gtest/gtest.h>

#include "tests/testkit/failure.h"

namespace tessera {
namespace {

using testkit::failureOf;
using testkit::failureOfCall;

// What the user sees of each reason, written out: the texts are the original platform's,
// byte for byte, and a path or an extension takes the place of %s unchanged.
TEST(Errors, EachReasonRaisesItsClassAndMessage)
{
    // The space and the half-width katakana, several bytes a character in UTF-8, would show a path
    // that was split or cut on its way into the message.
    const std::string path = "/tmp/ﾌｫﾙﾀﾞ/a b.bmp";
    // Four reasons share this text and nine share the next, so a message alone can't tell them
    // apart; the Reason in each row can.
    const std::string read = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
    const std::string invalid = "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です";
    const std::string resources = "ｼｽﾃﾑ ﾘｿｰｽが足りません";
    // FileCannotCreate has to stay the second row, because the check after the loop picks it as
    // cases[1].
    const struct {
        Reason reason;
        std::string subject;
        testkit::Failure failure;
    } cases[] = {
        {Reason::FileCannotOpen, path, failureOf<EFOpenError>(Reason::FileCannotOpen, "ﾌｧｲﾙ " + path + " は開けません")},
        {Reason::FileCannotCreate, path,
         failureOf<EFCreateError>(Reason::FileCannotCreate, "ﾌｧｲﾙ " + path + " を作成できません")},
        {Reason::HeaderCutShort, "", failureOf<EReadError>(Reason::HeaderCutShort, read)},
        {Reason::MasksCutShort, "", failureOf<EReadError>(Reason::MasksCutShort, read)},
        {Reason::TableCutShort, "", failureOf<EReadError>(Reason::TableCutShort, read)},
        {Reason::ReadFailed, "", failureOf<EReadError>(Reason::ReadFailed, read)},
        {Reason::BadSignature, "", failureOf<EInvalidGraphic>(Reason::BadSignature, invalid)},
        {Reason::HeaderTooSmall, "", failureOf<EInvalidGraphic>(Reason::HeaderTooSmall, invalid)},
        {Reason::PlanesNotOne, "", failureOf<EInvalidGraphic>(Reason::PlanesNotOne, invalid)},
        {Reason::TooManyTableEntries, "", failureOf<EInvalidGraphic>(Reason::TooManyTableEntries, invalid)},
        {Reason::BadSize, "", failureOf<EInvalidGraphic>(Reason::BadSize, invalid)},
        {Reason::BadDepthCompression, "", failureOf<EInvalidGraphic>(Reason::BadDepthCompression, invalid)},
        {Reason::RasterTooLarge, "", failureOf<EInvalidGraphic>(Reason::RasterTooLarge, invalid)},
        {Reason::OutOfMemory, "", failureOf<EOutOfMemory>(Reason::OutOfMemory, "ﾒﾓﾘが足りません")},
        {Reason::OutputTooLarge, "", failureOf<EOutOfResources>(Reason::OutputTooLarge, resources)},
        {Reason::OutputOutOfMemory, "", failureOf<EOutOfResources>(Reason::OutputOutOfMemory, resources)},
        {Reason::FormatWithoutLayout, "", failureOf<EInvalidGraphic>(Reason::FormatWithoutLayout, invalid)},
        {Reason::RasterShortOfRows, "", failureOf<EInvalidGraphic>(Reason::RasterShortOfRows, invalid)},
        {Reason::WriteFailed, "", failureOf<EWriteError>(Reason::WriteFailed, "ｽﾄﾘｰﾑへの書き込みｴﾗｰ")},
        {Reason::UnknownExtension, "Dat",
         failureOf<EInvalidGraphic>(Reason::UnknownExtension, "拡張子 .Dat の画像形式は処理できません")},
        {Reason::NotAnIcon, "", failureOf<EInvalidGraphic>(Reason::NotAnIcon, "ｱｲｺﾝｲﾒｰｼﾞが不正です")},
        {Reason::NotAMetafile, "", failureOf<EInvalidGraphic>(Reason::NotAMetafile, "ﾒﾀﾌｧｲﾙが不正です")},
    };
    for (const auto& c : cases) {
        // The same two checks run for each row, so a failure needs the reason's name to show which
        // row it was.
        SCOPED_TRACE(reasonName(c.reason));
        EXPECT_EQ(failureOfCall([&] { fail(c.reason, c.subject); }), c.failure);
        EXPECT_EQ(messageOf(c.reason, c.subject), c.failure.message);
    }
    // The one the file code of other parts raises by name.
    EXPECT_EQ(failureOfCall([&] { throwFileCannotCreate(path); }), cases[1].failure);
}

}  // namespace
}  // namespace tessera
