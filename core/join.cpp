// The join's course: the checks and questions before it, the pixels (strip_join), and
// the preview and the report after it.
#include "core/join.h"

#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"
#include "core/input_readers.h"
#include "files/output_location.h"
#include "core/strip_join.h"
#include "files/abandoned_temporaries.h"
#include "files/atomic_file.h"
#include "files/output_path.h"
#include "files/save_bitmap_file.h"

namespace tessera {

namespace {

// An output without a raster (a tile or a side of 0): every input is still opened,
// for its failure, then the writer leaves a file of 0 bytes.
void joinWithoutRaster(const JoinRequest& request, const Bitmap& formatted, AtomicFile::Replace replace)
{
    InputReaders(request.list).openEvery();
    SaveBitmapFile(request.outputPath, formatted, replace);
}

bool hasRaster(const SheetLayout& layout)
{
    return layout.outputWidth() > 0 && layout.outputHeight() > 0 && layout.tileWidth() > 0 && layout.tileHeight() > 0;
}

}  // namespace

void JoinHost::outputMoved(const std::string& /*given*/, const std::string& now)
{
    messageBox(withSubject(joinText::kOutputMoved, now), std::string(joinText::kConfirm), mb::OK | mb::ICONWARNING);
}

void JoinHost::outputUntraced(const std::string& /*given*/)
{
    messageBox(std::string(joinText::kOutputUntraced), std::string(joinText::kConfirm), mb::OK | mb::ICONWARNING);
}

JoinOutcome JoinImages(const JoinRequest& request, JoinHost& host)
{
    Bitmap formatted;
    if (request.format)
        setPixelFormat(formatted, *request.format);
    const unsigned bits = bitsPerPixel(formatted.pixelFormat);
    if (request.palette == PaletteChoice::Given && bits > 0 && bits <= 8 && !request.givenTable.empty())
        formatted.colourTable = request.givenTable;

    if (request.list.count() == 0) {
        host.messageBox(std::string(joinText::kNoInput), std::string(joinText::kError), mb::OK | mb::ICONWARNING);
        return JoinOutcome::NoInputs;
    }
    // A name that a join killed outright reserved is free again: nobody is asked about it.
    releaseAbandonedReservation(request.outputPath);
    // Only a file the user agreed to replace is replaced: one that appears at the
    // output path while the join runs is left alone, and the join fails.
    auto replace = AtomicFile::Replace::Never;
    if (outputExists(request.outputPath)) {
        if (host.messageBox(std::string(joinText::kOverwrite), std::string(joinText::kConfirm),
                            mb::YESNO | mb::ICONQUESTION) != IDYES)
            return JoinOutcome::NotReplaced;
        replace = AtomicFile::Replace::Allowed;
    }

    // What joins killed outright left in the output's folder goes before this one adds its own.
    removeAbandonedTemporaries(request.outputPath);
    const OutputLocation location(request.outputPath);
    try {
        if (hasRaster(sheetLayout(request)))
            StripJoin(request, host, formatted, replace).run();
        else
            joinWithoutRaster(request, formatted, replace);
    } catch (const JoinCancelled&) {
        return JoinOutcome::Cancelled;
    }

    // Success is reported for the path that holds the output, where that can be told:
    // once the output has its name the join has succeeded, whatever happens to it next.
    const auto written = location.now();
    if (!written)
        host.outputUntraced(request.outputPath);
    else if (*written != request.outputPath)
        host.outputMoved(request.outputPath, *written);
    if (written)
        host.showPreview(*written);
    host.messageBox(std::string(joinText::kDone), std::string(joinText::kConfirm), mb::OK);
    return JoinOutcome::Joined;
}

}  // namespace tessera
