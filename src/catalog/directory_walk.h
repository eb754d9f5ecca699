// The walk of one drive's directory tree into the catalogue.
#ifndef VDX_CATALOG_DIRECTORY_WALK_H_
#define VDX_CATALOG_DIRECTORY_WALK_H_

#include <string>

#include "catalog/record_pool.h"

namespace vdx {

// Where the walk is, for the status panel's path field. The screen side
// installs the report; until then the walk runs silently.
class WalkReport {
 public:
  virtual ~WalkReport() = default;
  // The walk has entered the directory `path` ("C:\DOS\", ending in a
  // backslash).
  virtual void Entered(const std::string& path) = 0;
  // The walk has come back to `parentPath` (empty above a drive's root).
  virtual void Left(const std::string& parentPath) = 0;
};
// Installs the report; nullptr silences it. The report is not owned.
void SetWalkReport(WalkReport* report);

// Scans the directory `dir` (whose parent's path, ending in a backslash, is
// `parentPath`; empty for a drive's root) and everything below it, depth
// first in the order the directory search returns entries: a directory record
// for every subdirectory, a file record for every file that matches the scan
// mask, leaving out what the scan filters leave out (an excluded directory
// is not entered, an excluded file or one outside the sizes is not cataloged). Stops early when
// memory runs out, and after the entry in hand when the user aborts. A directory that cannot be
// entered is skipped.
void WalkDirectory(RecordRef dir, const std::string& parentPath);

}  // namespace vdx

#endif  // VDX_CATALOG_DIRECTORY_WALK_H_
