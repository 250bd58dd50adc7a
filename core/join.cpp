// The join's course: the checks and questions before it, the pixels (strip_join), and
// the preview and the report after it.
#include "core/join.h"

#include <cstdio>
#include <sys/stat.h>

#include "bitmap/bmp_writer.h"
#include "core/input_readers.h"
#include "core/strip_join.h"

namespace tessera {

namespace {

// The existence test before the overwrite question: a file that can be opened
// for reading. A folder opens for reading here but is no file to overwrite.
bool outputExists(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    const bool isFolder = fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
    std::fclose(file);
    return !isFolder;
}

// An output without a raster (a tile or a side of 0): every input is still opened,
// for its failure, then the writer leaves a file of 0 bytes.
void joinWithoutRaster(const JoinRequest& request, const Bitmap& formatted)
{
    InputReaders(request.list, 0).openEvery();
    SaveBitmapFile(request.outputPath, formatted);
}

bool hasRaster(const LayoutFields& fields)
{
    return fields.outputWidth > 0 && fields.outputHeight > 0 && fields.tileWidth > 0 && fields.tileHeight > 0;
}

}  // namespace

JoinOutcome JoinImages(const JoinRequest& request, JoinHost& host)
{
    Bitmap formatted;
    if (request.format)
        formatted.setPixelFormat(*request.format);

    if (request.list.count() == 0) {
        host.messageBox(std::string(joinText::kNoInput), std::string(joinText::kError), mb::OK | mb::ICONWARNING);
        return JoinOutcome::NoInputs;
    }
    if (outputExists(request.outputPath) &&
        host.messageBox(std::string(joinText::kOverwrite), std::string(joinText::kConfirm),
                        mb::YESNO | mb::ICONQUESTION) != IDYES)
        return JoinOutcome::NotReplaced;

    if (hasRaster(request.fields))
        StripJoin(request, host, formatted).run();
    else
        joinWithoutRaster(request, formatted);

    host.showPreview(request.outputPath);
    host.messageBox(std::string(joinText::kDone), std::string(joinText::kConfirm), mb::OK);
    return JoinOutcome::Joined;
}

}  // namespace tessera
