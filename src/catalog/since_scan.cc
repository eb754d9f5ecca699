#include "catalog/since_scan.h"

namespace vdx {

SinceScan CompareWithScan(RecordRef file, const DosFileInfo& now) {
  const FoundEntry& found = FileAt(file).found;
  const bool same = now.onDrive && (now.attrib & kAttrDirectory) == 0 && now.inode == found.inode &&
                    now.size == found.size && now.stamp == FileStampOf(file);
  return same ? SinceScan::kUnchanged : SinceScan::kChanged;
}

SinceScan FileSinceScan(RecordRef file) {
  DosFileInfo now;
  if (!DosGetFileInfo(BuildFilePath(FileAt(file)), now)) {
    // A file that cannot be looked at cannot be known to be the same.
    return DosLastError() == DosError::kNotFound ? SinceScan::kMissing : SinceScan::kChanged;
  }
  return CompareWithScan(file, now);
}

}  // namespace vdx
