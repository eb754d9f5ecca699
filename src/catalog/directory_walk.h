// The walk of one drive's directory tree into the catalogue.
#ifndef VDX_CATALOG_DIRECTORY_WALK_H_
#define VDX_CATALOG_DIRECTORY_WALK_H_

#include <string>

#include "catalog/record_pool.h"

namespace vdx {

// Scans the directory `dir` (whose parent's path, ending in a backslash, is
// `parentPath`; empty for a drive's root) and everything below it, depth
// first in the order the directory search returns entries: a directory record
// for every subdirectory, a file record for every file that matches the scan
// mask. Stops early when memory runs out, and after the entry in hand when
// the user aborts. A directory that cannot be entered is skipped.
void WalkDirectory(RecordRef dir, const std::string& parentPath);

}  // namespace vdx

#endif  // VDX_CATALOG_DIRECTORY_WALK_H_
