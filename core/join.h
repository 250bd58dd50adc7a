// JoinImages: the main command. One piece of code for the window and the command line.
#pragma once

#include <cstddef>
#include <string>

#include "bitmap/bitmap.h"
#include "core/image_list.h"
#include "core/layout_state.h"
#include "core/message_box.h"

namespace tessera {

// What the join needs from whoever runs it.
class JoinHost : public MessageBoxHost {
public:
    // Loads the written file into the preview; raises the picture loader's failure.
    virtual void showPreview(const std::string& path) = 0;
    // Called as inputs are done (done of total); may be ignored.
    virtual void progress(std::size_t /*done*/, std::size_t /*total*/) {}
};

namespace joinText {
inline constexpr std::string_view kNoInput = "読込元ファイルがありません";
inline constexpr std::string_view kOverwrite = "すでにファイルが存在しますが、上書きしてもよろしいですか？";
inline constexpr std::string_view kDone = "結合処理が正常に終了しました";
inline constexpr std::string_view kError = "エラー";
inline constexpr std::string_view kConfirm = "確認";
}  // namespace joinText

// The output format for the index of cbPalleat (0 "３２ｂｉｔ" … 6 "　１ｂｉｔ");
// -1, no choice, leaves the format unset.
PixelFormat outputFormatForChoice(int depthChoice);

struct JoinRequest {
    const ImageList& list;
    WrapSettings wrap;
    LayoutFields fields;   // as the last RefreshState left them
    int depthChoice = 0;
    std::string outputPath;
};

void JoinImages(const JoinRequest& request, JoinHost& host);

}  // namespace tessera
