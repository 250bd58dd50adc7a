// JoinImages: the main command. One piece of code for the window and the command line.
#pragma once

#include <string_view>

#include "core/join_request.h"

namespace tessera {

namespace joinText {
inline constexpr std::string_view kNoInput = "読込元ファイルがありません";
inline constexpr std::string_view kOverwrite = "すでにファイルが存在しますが、上書きしてもよろしいですか？";
inline constexpr std::string_view kDone = "結合処理が正常に終了しました";
inline constexpr std::string_view kError = "エラー";
inline constexpr std::string_view kConfirm = "確認";
inline constexpr std::string_view kOutputMoved = "結合中に出力先のフォルダが移動されました。出力ファイルは %s にあります";
inline constexpr std::string_view kOutputUntraced = "結合中に出力先のフォルダが移動されました。出力ファイルの場所は分かりません";
}  // namespace joinText

enum class JoinOutcome {
    Joined,       // the output was written and the success shown
    NoInputs,     // the list was empty: warned, nothing written
    NotReplaced,  // the user kept the existing output: nothing written
    Cancelled,    // the host stopped it part way: nothing written, no message
};

// Failures (an input, the output file, the preview) are raised as the system's
// exceptions, for the caller's error box.
JoinOutcome JoinImages(const JoinRequest& request, JoinHost& host);

}  // namespace tessera
