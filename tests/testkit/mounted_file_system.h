// A real file system of a chosen kind, made in an image file and mounted for one
// test: the kernel's own (ext4, xfs, btrfs, tmpfs, vfat, exfat, ntfs3) through a loop
// device, or one through FUSE (exFAT, FAT, NTFS), as a USB stick is mounted on a
// desktop. Mounting needs the superuser, the kernel's support and the Debian tools
// of scripts/setup.sh; where any is missing, whyNot() says so and the test skips.
#pragma once

#include <string>
#include <vector>

#include "tests/testkit/temp_dir.h"

namespace tessera::testkit {

class MountedFileSystem {
public:
    explicit MountedFileSystem(const std::string& kind);
    ~MountedFileSystem();  // unmounts, and lets the loop device go
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    bool mounted() const { return whyNot_.empty(); }
    // Why the file system could not be mounted here; empty once it is.
    const std::string& whyNot() const { return whyNot_; }
    // The mounted file system's root folder.
    std::string root() const { return work_.file("mnt"); }

private:
    bool run(const std::string& command, const std::string& failure);

    TempDir work_;  // the image and the mount point
    std::string kind_;
    std::string loopDevice_;
    std::string whyNot_;
    bool fuse_ = false;
};

// Every kind MountedFileSystem makes.
const std::vector<std::string>& fileSystemKinds();

}  // namespace tessera::testkit
