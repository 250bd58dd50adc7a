/*
 * Makes a file system in an image file, or a tmpfs, and mounts it for as long as the object lives.
 * The constructor checks the kind, the user, the tools and the kernel before it makes and mounts
 * anything. The first step to fail puts its reason in whyNot_, and since mounted() only tests that
 * string for emptiness, each early return must have set it.
 */
#include "tests/testkit/mounted_file_system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "tests/testkit/shell.h"

namespace tessera::testkit {
namespace {

// The empty fields steer the constructor: no kernel name selects the FUSE path, no mkfs command
// selects the tmpfs mount. Commands run in the work folder, so img and mnt are relative to it.
struct Kind {
    std::string name;
    std::string mkfs;     // makes the file system in "img"; empty for tmpfs
    std::string kernel;   // the kernel's name for it, for mount -t; empty for FUSE
    std::string fuse;     // mounts "img" (or the loop device, $dev) on "mnt" through FUSE
};

// Large enough for every file system's least size (xfs: 300 MiB) and a few outputs;
// the image is sparse, so only what is written takes room.
constexpr const char* kImageSize = "320M";

// The first word of each command must be the program itself, as that is what the constructor looks
// for on the PATH.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all{
        {"ext4", "mkfs.ext4 -q -F img", "ext4", ""},
        {"xfs", "mkfs.xfs -q -f img", "xfs", ""},
        {"btrfs", "mkfs.btrfs -q -f img", "btrfs", ""},
        {"tmpfs", "", "tmpfs", ""},
        {"vfat", "mkfs.vfat img", "vfat", ""},
        {"exfat", "mkfs.exfat img", "exfat", ""},
        {"ntfs3", "mkfs.ntfs -F -Q img", "ntfs3", ""},
        {"exfat-fuse", "mkfs.exfat img", "", "mount.exfat-fuse \"$dev\" mnt"},
        {"fusefat", "mkfs.vfat img", "", "fusefat -o rw+ img mnt"},
        {"ntfs-3g", "mkfs.ntfs -F -Q img", "", "ntfs-3g img mnt"},
    };
    return all;
}

bool kernelKnows(const std::string& name)
{
    std::ifstream list("/proc/filesystems");
    // A line is "nodev", a tab and the name, or just a tab and the name, so the name starts after
    // the tab. Without a tab, npos + 1 wraps to 0 and the whole line is compared.
    for (std::string line; std::getline(list, line);)
        if (line.substr(line.find('\t') + 1) == name)
            return true;
    return false;
}

std::string firstWord(const std::string& command)
{
    return command.substr(0, command.find(' '));
}

bool onPath(const std::string& program)
{
    return std::system(("command -v " + shellQuote(program) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

const std::vector<std::string>& fileSystemKinds()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& k : kinds())
            out.push_back(k.name);
        return out;
    }();
    return names;
}

bool MountedFileSystem::run(const std::string& command, const std::string& failure)
{
    const auto result = runShell(command, work_);
    if (result.status == 0)
        return true;
    whyNot_ = failure + ": " + result.err;
    return false;
}

MountedFileSystem::MountedFileSystem(const std::string& kind) : kind_(kind)
{
    const Kind* found = nullptr;
    for (const auto& k : kinds())
        if (k.name == kind)
            found = &k;
    if (!found) {
        whyNot_ = "no such kind of file system: " + kind;
        return;
    }
    if (::geteuid() != 0) {
        whyNot_ = "mounting " + kind + " needs the superuser";
        return;
    }
    std::filesystem::create_directory(root());
    for (const auto& tool : {firstWord(found->mkfs), firstWord(found->fuse)})
        if (!tool.empty() && !onPath(tool)) {
            whyNot_ = tool + " is not installed (scripts/setup.sh installs it)";
            return;
        }
    if (!found->kernel.empty()) {
        (void)std::system(("modprobe -q " + found->kernel + " 2>/dev/null").c_str());
        // The list decides, not modprobe's status: a file system built into the kernel needs no
        // module loaded.
        if (!kernelKnows(found->kernel)) {
            whyNot_ = "this kernel has no " + found->kernel + " (not in /proc/filesystems)";
            return;
        }
    } else {
        fuse_ = true;
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || !kernelKnows("fuse")) {
            whyNot_ = "FUSE is not available here (/dev/fuse)";
            return;
        }
    }
    if (!found->mkfs.empty() && !run(std::string("truncate -s ") + kImageSize + " img && " + found->mkfs + " >/dev/null",
                                     "cannot make the file system"))
        return;
    if (found->mkfs.empty()) {
        run("mount -t tmpfs -o size=" + std::string(kImageSize) + " tessera-test mnt", "cannot mount tmpfs");
    } else if (!fuse_) {
        // With -o loop, mount sets up the loop device itself and umount frees it, so loopDevice_
        // stays empty here.
        run("mount -t " + found->kernel + " -o loop img mnt", "cannot mount the image");
    } else {
        // A FUSE file system's program stays on as the mount's server: it must hold
        // no pipe of this shell's open.
        std::string mount = found->fuse;
        // Only a command that names $dev needs a device attached by hand. losetup prints its path
        // into a file, because run does not hand back standard output.
        if (mount.find("$dev") != std::string::npos) {
            if (!run("losetup -f --show img >loop", "no loop device for the image"))
                return;
            std::ifstream loop(work_.file("loop"));
            // Kept before the mount is tried, so that the destructor detaches the device even when
            // the mount fails.
            std::getline(loop, loopDevice_);
            mount = "dev=" + shellQuote(loopDevice_) + "; " + mount;
        }
        // runShell reads until the pipe closes, so a server that kept it open would block the test
        // here.
        run(mount + " >/dev/null 2>fuse.log </dev/null", "cannot mount the image through FUSE");
    }
}

MountedFileSystem::~MountedFileSystem()
{
    // The unmount comes before the detach, as the mount uses the device; the lazy umount -l is the
    // fallback when the mount is busy. work_ is destroyed only after this body, so its folder is
    // still there for both commands.
    if (mounted())
        (void)runShell("umount mnt || umount -l mnt", work_);
    if (!loopDevice_.empty())
        (void)runShell("losetup -d " + shellQuote(loopDevice_), work_);
}

}  // namespace tessera::testkit
