/*
 * Settles the output's name and folder at construction and holds that folder until destruction, so
 * that its later path can be told.
 */
#include "files/output_location.h"

#include "bitmap/errors.h"
#include "files/output_path.h"
#include "files/path_parts.h"

namespace tessera {

OutputLocation::OutputLocation(const std::string& outputPath) : given_(outputPath)
{
    try {
        destination_ = followLinks(outputPath);
    } catch (const Exception&) {
        // With no folder held, now() returns the path as given.
        return;  // the writer reports the loop of links
    }
    name_ = nameOf(destination_);
    folder_ = holdFolder(folderOf(destination_));
}

OutputLocation::~OutputLocation()
{
    if (folder_.open())
        releaseFolder(folder_);
}

}  // namespace tessera
