// Inside platform/dos/: the state behind the DOS services (mapped drives,
// per-drive current directories), error recording, and the resolution of DOS
// paths to host directories and entries. Nothing outside src/platform/dos/
// includes this (scripts/check_layers.sh refuses it).
#ifndef VDX_PLATFORM_DOS_DOS_STATE_H_
#define VDX_PLATFORM_DOS_DOS_STATE_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/scan/dir_cache.h"
#include "platform/scan/dir_workers.h"

namespace vdx {

inline constexpr int kDriveCount = 26;

// One level of a drive's current directory: the node, the directory's fd
// when held (-1 when let go to bound the number of open descriptors; the
// root's is the drive's own), the length of the DOS path down to it, and the
// directory's inode when known (0 when not), by which a reopened parent is
// recognised.
struct CwdLevel {
  std::uint32_t node;
  int fd;
  std::uint32_t pathLength;
  ino_t inode = 0;
};

struct Drive {
  bool mapped = false;
  int rootFd = -1;
  std::string hostRoot;  // canonical host path of the drive's directory
  DriveMount mount;      // the one mount the drive covers
  ino_t inode = 0;
  // Mapped to a directory below its file system's root: its used clusters
  // are those its own tree occupies, as the workers count them.
  bool belowRoot = false;
  std::uint64_t clusterBytes = 512;
  std::uint32_t rootNode = kNoNode;
  std::vector<CwdLevel> cwd;  // cwd[0] is the root
  std::string cwdPath;        // "\DOS\UTIL", empty at the root
};

struct DosState {
  Drive drives[kDriveCount];
  int defaultDrive = 2;
};
DosState& Dos();

// The mapped drive `drive` (0 = A), or null.
Drive* MappedDrive(int drive);

// ---- Errors (dos_errors.cc) ----
// The one translation of host errno values.
DosError DosErrorFromErrno(int err);
// Records a failure (calling the critical-error handler for kCritical);
// returns false so that callers can `return Fail...`.
bool FailWith(DosError error);
bool FailErrno(int err);

// ---- Paths (dos_paths.cc) ----
// Where a DOS path leads.
struct Target {
  int drive = 0;
  std::uint32_t dir = kNoNode;  // the directory that holds the entry
  bool isRoot = false;          // the path is a drive root (dir is that root)
  bool found = false;           // the entry is in the directory's table
  ShortCode code = 0;           // its short name when found
  std::string host;             // its host name, or the DOS name of the last component
};
// The name DOS makes of one path component, as it resolves and creates
// names: the part before the first dot cut to 8 characters and the part
// after it to 3 ("VeryLongFileName.Text" is VeryLong.Tex, letters as given),
// and its short name in `code`. False when that is still no valid 8.3 name
// (another dot, an empty part before the dot, a character outside the
// allowed set, a wildcard): such a name is never found and nothing is made
// under it.
bool DosNameOf(std::string_view text, std::string& name, ShortCode& code);
// Resolves every component but the last as directories and looks the last up
// (a path ending in a separator, "." or ".." names a directory). False, with
// the error recorded, when the drive or a directory on the way is missing or
// the last component is no DOS name; true with found == false when only the
// last component is missing.
bool ResolveTarget(std::string_view path, Target& target);
// Resolves a path that names a directory. False with the error recorded.
bool ResolveDirectory(std::string_view path, int& drive, std::uint32_t& node);

// Stops naming ahead of the walk (dir_workers.h), before anything is named
// on the main thread: the naming state is then the main thread's.
void SettleNamingAhead();
// Forgets the scan's searches (a scan that never ended, the listing kept for
// its room); the drives are being unmapped.
void ResetScanSearches();

// Lists the node's directory when it has not been listed yet.
bool EnsureListed(std::uint32_t node);
// A descriptor of the node's directory, owned by the platform: valid until the
// next call that opens or closes directories.
int NodeFd(std::uint32_t node);
// A new descriptor of the node's directory, owned by the caller.
int OpenNodeFd(std::uint32_t node);
// Host path of a node, and of an entry in it.
bool NodeHostPath(std::uint32_t node, std::string& path);
std::string TargetHostPath(const Target& target);
// Closes the cached directory descriptors (the tree may have changed).
void DropDirFdCache();

// What the workers need to read drive `drive` ahead.
ReadAheadDrive ReadAheadOf(int drive);

// Makes `node` the current directory of its drive; false (nothing changed,
// error recorded) when it cannot be entered.
bool SetCurrentDirectory(Drive& drive, std::uint32_t node);
// Closes a drive's held current-directory descriptors.
void ReleaseCurrentDirectory(Drive& drive);

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_DOS_STATE_H_
