/*
 * Probes which drives answer, steps through the selected ones, logs to one at a time and reports
 * its cluster figures and duplicate bytes to an installed DriveReport. ProbeDrives fills
 * DriveTable, RewindDrives and NextSelectedDrive walk it, and LogToDrive acts on
 * RunState.CurrentDrive, which the caller sets first. Fresh figures pass through TakeDiskStats
 * into DiskStats and then on to ShowDupBytes. Duplicate sums are kept between showings, so code
 * that edits the list must call ForgetDupBytes.
 */
#include "catalog/drive_table.h"

#include <cstddef>

#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

DriveTableRecord DriveTable;
DiskStatsRecord DiskStats;

namespace {

DriveReport* g_report = nullptr;

// The sums of the list as it stood when they were made: the figures are
// shown again on entering and leaving the command loop and on every log-on,
// and a sum runs over records all over the pool.
struct KeptDupBytes {
  bool known = false;
  const std::uint32_t* list = nullptr;
  std::uint32_t count = 0;
  const RecordRef* table = nullptr;
  DupBytesByDrive sums;
};
KeptDupBytes g_dupBytes;

// Pointers and count reveal a reallocated table or a changed length, but not entries replaced in
// place; those need ForgetDupBytes.
bool DupBytesKept() {
  return g_dupBytes.known && g_dupBytes.list == Catalogue.DupIndex &&
         g_dupBytes.count == Catalogue.DupCount && g_dupBytes.table == Catalogue.FileTable;
}

DupBytesByDrive SumDupBytes() {
  DupBytesByDrive sums;
  for (std::uint32_t k = 0; k < Catalogue.DupCount; ++k) {
    // The list's records lie all over the pool: asking for one a little
    // ahead hides most of the memory's latency.
    if (k + 16 < Catalogue.DupCount) {
      // The size may lie in the record's second cache line.
      const char* record = reinterpret_cast<const char*>(&ListFile(k + 16));
      __builtin_prefetch(record);
      // Adding 7 reaches the last byte of an eight-byte size, which may fall in the next cache
      // line.
      __builtin_prefetch(record + offsetof(FileRecord, found) + offsetof(FoundEntry, size) + 7);
    }
    const FileRecord& file = ListFile(k);
    sums.bytes[FileDrive(file)] += file.found.size;
  }
  return sums;
}

}  // namespace

void ForgetDupBytes() { g_dupBytes.known = false; }

void KeepDupBytes(const DupBytesByDrive& sums) {
  g_dupBytes.known = true;
  g_dupBytes.list = Catalogue.DupIndex;
  g_dupBytes.count = Catalogue.DupCount;
  g_dupBytes.table = Catalogue.FileTable;
  g_dupBytes.sums = sums;
}

void SetDriveReport(DriveReport* report) { g_report = report; }

void ProbeDrives() {
  const int start = DosGetDrive();
  for (int drive = 2; drive < kDriveCount; ++drive) {
    // Cleared for each drive, so that one drive's error is not held against the next.
    RunState.CriticalError = 0;
    DosSetDrive(drive);
    // The switch is read back: a drive that did not become current is taken as absent.
    if (DosGetDrive() != drive) continue;
    // Here 0 means the default drive, so drive 2 (C) is asked for as 3.
    const DiskFree space = DosGetDiskFree(drive + 1);
    if (space.sectorsPerCluster == 0xFFFF || RunState.CriticalError) continue;
    DriveTable.DriveFlags[drive] |= kDrivePresent;
    DriveTable.DriveBytes[drive] =
        space.totalClusters * space.sectorsPerCluster * space.bytesPerSector;
  }
  if (start >= 2) DriveTable.DriveFlags[start] |= kDriveSelected;
  DosSetDrive(start);
}

void RewindDrives() { DriveTable.DriveCursor = -1; }

int NextSelectedDrive() {
  ++DriveTable.DriveCursor;
  // Holds the cursor at 26, so calls after the end keep returning 0 until RewindDrives.
  if (DriveTable.DriveCursor >= kDriveCount) {
    DriveTable.DriveCursor = kDriveCount;
    return 0;
  }
  while (DriveTable.DriveCursor < kDriveCount) {
    // Both bits must be set: a drive selected but not present has 2, not 3, and is passed over.
    if (DriveTable.DriveFlags[DriveTable.DriveCursor] == (kDrivePresent | kDriveSelected)) {
      return DriveTable.DriveCursor;
    }
    ++DriveTable.DriveCursor;
  }
  return 0;
}

bool LogToDrive() {
  RunState.CriticalError = 0;
  const int previous = DosGetDrive();
  // A directory change applies to the default drive, so the old drive is made current while its
  // directory is put back. Clearing LoggedDrive keeps a later call from restoring it again.
  if (DiskStats.LoggedDrive != -1) {
    DosSetDrive(DiskStats.LoggedDrive);
    DosChDir(DiskStats.LoggedDirectory);
    DosSetDrive(previous);
    DiskStats.LoggedDrive = -1;
  }
  DosSetDrive(RunState.CurrentDrive);
  DiskStats.LoggedDrive = static_cast<std::int16_t>(DosGetDrive());
  // Must be read before the change to the root below, or the directory to restore would be lost.
  DiskStats.LoggedDirectory = DosGetCurDir(0);
  if (DiskStats.LoggedDrive != RunState.CurrentDrive || RunState.CriticalError) {
    DosSetDrive(previous);
    ShowMessage("Disk not available, unable to proceed");
    RunState.CriticalError = 0;
    DiskStats.LoggedDrive = -1;
    ShowNotice("Can't log to drive.");
    return false;
  }
  DosChDir("\\");
  RunState.CriticalError = 0;
  ShowDiskStats();
  return true;
}

namespace {

void TakeDiskStats(const DiskFree& space) {
  DiskStats.CountPending = !space.complete;
  DiskStats.availableClusters = space.availableClusters;
  DiskStats.totalClusters = space.totalClusters;
  DiskStats.bytesPerSector = space.bytesPerSector;
  DiskStats.sectorsPerCluster = space.sectorsPerCluster;
  DiskStats.ExcludedClusters = space.excludedClusters;
  DiskStats.ClusterBytes = DiskStats.bytesPerSector * DiskStats.sectorsPerCluster;
  // The directory walk divides by this value, so it is never left at zero.
  if (DiskStats.ClusterBytes == 0) DiskStats.ClusterBytes = 1;
  DiskStats.DiskTotalBytes = DiskStats.ClusterBytes * DiskStats.totalClusters;
  DiskStats.DiskFreeBytes = DiskStats.ClusterBytes * DiskStats.availableClusters;

  if (g_report != nullptr) g_report->DiskStatsChanged();
  ShowDupBytes();
}

}  // namespace

void ShowDiskStats() { TakeDiskStats(DosGetDiskFree(0)); }

bool CompletePendingDiskStats(int waitMs) {
  if (!DiskStats.CountPending) return true;
  const DiskFree space = DosGetDiskFree(0, waitMs);
  // An unfinished count leaves the earlier figures and CountPending as they were.
  if (!space.complete) return false;
  TakeDiskStats(space);
  return true;
}

void ShowDupBytes() {
  if (!DupBytesKept()) KeepDupBytes(SumDupBytes());
  std::uint64_t allDups = 0;
  for (std::uint64_t bytes : g_dupBytes.sums.bytes) allDups += bytes;
  const int drive = RunState.CurrentDrive;
  // CurrentDrive is checked before it indexes the 32 sums; outside them the drive's share is 0.
  const std::uint64_t driveDups = drive >= 0 && drive < 32 ? g_dupBytes.sums.bytes[drive] : 0;
  if (g_report != nullptr) g_report->DupBytesChanged(driveDups, allDups);
}

std::uint32_t SelectedDriveMask() {
  std::uint32_t mask = 0;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (DriveTable.DriveFlags[drive] == (kDrivePresent | kDriveSelected)) mask |= 1u << drive;
  }
  return mask;
}

// Unsigned subtraction would wrap if more clusters were free than exist, so that case gives 0.
std::uint64_t UsedClusters() {
  return DiskStats.totalClusters > DiskStats.availableClusters
             ? DiskStats.totalClusters - DiskStats.availableClusters
             : 0;
}

std::uint64_t ScanWorkClusters() {
  const std::uint64_t used = UsedClusters();
  return used > DiskStats.ExcludedClusters ? used - DiskStats.ExcludedClusters : 0;
}

// With LoggedDrive back at -1, the next LogToDrive restores no earlier directory.
void ResetDriveTable() {
  DriveTable = DriveTableRecord{};
  DiskStats = DiskStatsRecord{};
  g_dupBytes = KeptDupBytes{};
}

}  // namespace vdx
