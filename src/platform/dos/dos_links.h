// The DOS services' host side for cleaning up duplicates: what the host
// knows of a file's names (device, inode, link count, owner and mode),
// replacing a file by a hard link or a copy-on-write (reflink) copy of another, and
// moving a file into a trash directory instead of deleting it.
//
// Every call names files by DOS paths, as the other file services do, and
// never follows a symbolic link. A file is only ever replaced or moved by
// one rename: on any failure it is as it was, and no temporary name is left
// behind.
#ifndef VDX_PLATFORM_DOS_DOS_LINKS_H_
#define VDX_PLATFORM_DOS_DOS_LINKS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// A regular file as the host has it now.
struct DosLinkFacts {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // the host's count of the file's names
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // permission bits
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
  std::string hostPath;      // raw bytes
};
// Looks at the regular file a DOS path names, afresh and without following
// a symbolic link. False when it is missing or anything but a regular file.
bool DosLookAtLinks(std::string_view path, DosLinkFacts& facts);

enum class LinkKind { kHard, kReflink };

enum class ReplaceOutcome {
  kReplaced,
  kOtherFilesystem,   // the two files are not on one filesystem
  kOtherOwnerOrMode,  // a hard link would give the file another owner, group or mode
  kChanged,           // either file is not the one expected (inode, or gone)
  kCannotClone,       // the filesystem makes no copy-on-write clones
  kFailed,            // the host refused
};

// Replaces the file at `path` by a new name of the file at `keptPath`
// (kHard) or by a copy-on-write (reflink) copy of it that keeps the replaced file's
// owner, group, mode and times (kReflink): made under a new name in the
// file's directory, then renamed over it. Each file must still have the
// inode given (the one its contents were compared by). Nothing is changed
// unless the result is kReplaced.
ReplaceOutcome DosReplaceByLink(std::string_view path, std::uint64_t inode,
                                std::string_view keptPath, std::uint64_t keptInode, LinkKind kind);

enum class TrashOutcome {
  kMoved,
  kOtherFilesystem,  // the trash directory is on another filesystem than the file
  kReadOnly,         // the file has the read-only attribute
  kFailed,           // the host refused, or the trash directory is gone
};

// Moves the file at `path` into the host directory `trashDir`, under its
// host path relative to its drive's directory, making the directories on
// the way. A name that exists there already is never written over: the file
// gets the first free name with ".1", ".2", ... added. `movedTo` receives
// the host path it got. The file then leaves its directory's listing, as a
// deleted one does.
TrashOutcome DosMoveToTrash(std::string_view path, const std::string& trashDir,
                            std::string& movedTo);

// The device number of the filesystem a drive (2 = C) covers, as its files
// report it; 0 when the drive is not mapped.
std::uint64_t DosDriveDevice(int drive);

// The absolute host path, without symbolic links, of the host directory
// `path` (relative to the process's working directory). False when it is
// no directory.
bool DosCanonicalHostDir(const std::string& path, std::string& canonical);

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_DOS_LINKS_H_
