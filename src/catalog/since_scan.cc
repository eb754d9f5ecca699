/*
 * Compares a catalogue record with the file's present state and, after changes the program made
 * itself, brings the record up to date. CompareWithScan holds the one test of sameness:
 * FileSinceScan feeds it a fresh look, SameFileNames filters candidates through that, and
 * FollowOwnRemoval calls it with one time swapped.
 */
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

std::vector<RecordRef> SameFileNames(RecordRef file, std::span<const RecordRef> candidates) {
  std::vector<RecordRef> names;
  const FileRecord& record = FileAt(file);
  for (RecordRef other : candidates) {
    const FileRecord& candidate = FileAt(other);
    // Inode numbers are unique only within one file system, so the drive must match too. These
    // checks need no disk access and therefore come before the look at the file.
    if (other == file || candidate.found.inode != record.found.inode ||
        FileDrive(candidate) != FileDrive(record)) {
      continue;
    }
    if (FileSinceScan(other) == SinceScan::kUnchanged) names.push_back(other);
  }
  return names;
}

void FollowOwnRemoval(RecordRef file) {
  DosFileInfo now;
  if (!DosGetFileInfo(BuildFilePath(FileAt(file)), now)) return;
  // All but the status-change time as the scan saw it: only the removal
  // moved that.
  DosFileInfo withScannedTime = now;
  withScannedTime.stamp.ctime = FileStampOf(file).ctime;
  // Size, inode and modification time still decide here; on a match the real stamp from `now` is
  // stored, not the altered copy.
  if (CompareWithScan(file, withScannedTime) == SinceScan::kUnchanged) {
    ReplaceFileStamp(file, now.stamp);
  }
}

void RecordOwnChange(RecordRef file) {
  DosFileInfo now;
  FileRecord& record = FileAt(file);
  if (!DosGetFileInfo(BuildFilePath(record), now)) return;
  record.found.size = now.size;
  record.found.time = now.time;
  record.found.date = now.date;
  record.found.inode = now.inode;
  ReplaceFileStamp(file, now.stamp);
}

}  // namespace vdx
