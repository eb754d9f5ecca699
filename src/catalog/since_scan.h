// Whether a file of the catalogue is still, on the disk, the very file the
// scan recorded. Everything that deletes, links or moves a listed file asks
// this just before it acts, of the file itself and, where the list's contents
// must be kept, of the copy that stays.
#ifndef VDX_CATALOG_SINCE_SCAN_H_
#define VDX_CATALOG_SINCE_SCAN_H_

#include <span>
#include <vector>

#include "catalog/record_pool.h"
#include "platform/platform.h"

namespace vdx {

enum class SinceScan {
  // A regular file on its drive's own mount with the inode and size the
  // scan recorded, and the same modification and status-change times to
  // the nanosecond.
  kUnchanged,
  // The name holds something else: another file, a directory, a link, a
  // device or FIFO, or the same file written to, touched or moved over since.
  kChanged,
  // The name holds nothing (or a directory on the way is gone).
  kMissing,
};

// Looks at the file of the record at `file` afresh, through its DOS path and
// without following a symbolic link, and compares with what the scan saw.
// The packed DOS date and time never decide it: they have 2-second steps.
SinceScan FileSinceScan(RecordRef file);

// The same comparison for facts just looked at (DosGetFileInfo of the file's
// path, or DosGetHandleInfo of a handle open on it).
SinceScan CompareWithScan(RecordRef file, const DosFileInfo& now);

// Removing one name of a host file that has others (hard links) sets the
// file's status-change time, so its other names would no longer count as
// unchanged. A deletion therefore asks SameFileNames, before it removes the
// name, for the other records of the file that are unchanged; and once the
// name is gone, FollowOwnRemoval for each of them, which takes the file's
// new status-change time as the scan's when nothing else of the file moved
// (it is still on its drive with the same inode, size and modification
// time). A write in between changes the modification time, and is seen.
// `candidates` are the records to look among (a list group).
std::vector<RecordRef> SameFileNames(RecordRef file, std::span<const RecordRef> candidates);
void FollowOwnRemoval(RecordRef file);

// After the program's own link, reflink copy or move changed a file on the host (a
// new link also changes the kept file's status-change time): records the
// file's state now (size, inode, times) as the one the scan saw, so that it
// counts as unchanged again. Nothing changes when the file cannot be looked
// at.
void RecordOwnChange(RecordRef file);

}  // namespace vdx

#endif  // VDX_CATALOG_SINCE_SCAN_H_
