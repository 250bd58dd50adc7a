// The inputs a listing opened to learn their rows, kept open for the join that follows
// at once (the command line's): the join takes their readers rather than open and parse
// each file again, as long as the file is unchanged since. The window's list is made
// long before its join, and holds no file open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "core/image_list.h"
#include "core/join_request.h"
#include "core/opening_threads.h"

namespace tessera {

class OpenedInputs {
public:
    // Keeps at most what `limits` lets a join keep, and no more than leaves the join
    // the open files for its bands.
    explicit OpenedInputs(const JoinLimits& limits = {});

    // Appends the row of the file at `path` to `list` as AddImageFile does, raising
    // what it raises; the file's reader stays open while there is room.
    void add(ImageList& list, const std::string& path);
    // The same for every path `nextPath` gives until it gives none, in that order: read
    // a batch at a time, each batch opened by a few threads. The first input in the
    // list's order that fails is the failure raised, as though each were added in turn;
    // nothing of the inputs after it is appended or kept. A failure of `nextPath` is
    // raised once the paths it gave before it are added.
    using NextPath = std::function<std::optional<std::string>()>;
    void addEvery(ImageList& list, const NextPath& nextPath);

    // The reader of `input` (its place in the list) where it is kept and the file is
    // unchanged since it was opened; it then leaves this store. None otherwise.
    std::optional<BitmapRowReader> take(std::size_t input);

    // How many readers it may keep, and how many inputs the join's bands may then keep
    // open at once: both told before any is opened, since counting the files open
    // takes long once thousands are.
    std::size_t mayKeep() const { return mayKeep_; }
    std::size_t bandInputs() const { return bandInputs_; }

private:
    // One input's row, and its reader where it is to be kept.
    struct Listed {
        ImageEntry entry;
        std::optional<BitmapRowReader> reader;
    };
    static Listed listInput(const std::string& path, bool keepReader);
    void append(ImageList& list, Listed listed);
    void addBatch(ImageList& list, const std::vector<std::string>& paths, OpeningThreads& threads);
    // How many more readers it may keep.
    std::size_t roomToKeep() const { return mayKeep_ - std::min(kept_, mayKeep_); }

    std::vector<std::optional<BitmapRowReader>> readers_;  // by input
    std::size_t mayKeep_;
    std::size_t bandInputs_;
    std::size_t kept_ = 0;
};

}  // namespace tessera
