// The drives: which exist, which the next scan covers, how large each is,
// and the drive shown in the status panel with its statistics.
#ifndef VDX_CATALOG_DRIVE_TABLE_H_
#define VDX_CATALOG_DRIVE_TABLE_H_

#include <cstdint>
#include <string>

namespace vdx {

inline constexpr std::uint16_t kDrivePresent = 1;
inline constexpr std::uint16_t kDriveSelected = 2;
inline constexpr int kDriveCount = 26;

struct DriveTableRecord {
  std::uint16_t DriveFlags[kDriveCount] = {};
  std::uint64_t DriveBytes[kDriveCount] = {};  // capacity measured at start-up
  std::int16_t DriveCursor = -1;               // -1 before A, 26 finished
};
extern DriveTableRecord DriveTable;

// Statistics of the drive logged last.
struct DiskStatsRecord {
  std::uint64_t availableClusters = 0;
  std::uint64_t totalClusters = 0;
  std::uint64_t bytesPerSector = 0;
  std::uint64_t sectorsPerCluster = 0;
  std::uint64_t ClusterBytes = 1;
  std::uint64_t DiskTotalBytes = 0;
  std::uint64_t DiskFreeBytes = 0;
  std::int16_t LoggedDrive = -1;
  std::string LoggedDirectory;
  // The figures hold a count of the drive's tree that was still running.
  bool CountPending = false;
  // Used clusters inside directories the scan filters leave out.
  std::uint64_t ExcludedClusters = 0;
};
extern DiskStatsRecord DiskStats;

// What the drive statistics tell the screen. The screen side installs the
// report; until then the figures are kept but not shown.
class DriveReport {
 public:
  virtual ~DriveReport() = default;
  // DiskStats and RunState.CurrentDrive have new values.
  virtual void DiskStatsChanged() = 0;
  // The listed duplicates' bytes: on the current drive and on all drives.
  virtual void DupBytesChanged(std::uint64_t driveBytes, std::uint64_t allBytes) = 0;
};
// Installs the report; nullptr silences it. The report is not owned.
void SetDriveReport(DriveReport* report);

// Puts the drive table and the statistics back as at start (nothing probed,
// nothing logged, no duplicate bytes kept); the installed report stays.
void ResetDriveTable();

// Marks the drives C to Z that answer as present and preselects the drive
// that is current at start-up (unless it is A or B).
void ProbeDrives();
void RewindDrives();
// The next drive (ascending) that is present and selected, or 0 when none is
// left.
int NextSelectedDrive();
// Makes CurrentDrive the default drive at its root, after putting back the
// directory of the drive logged before, and shows its statistics. False
// (with both messages shown) when the drive cannot be logged.
bool LogToDrive();
// Reads the default drive's free space and reports total, free and duplicate
// bytes and the drive letter.
void ShowDiskStats();
// When the shown figures hold an unfinished count: waits up to `waitMs` for
// it (negative: until it ends) and, once it has ended, reads and reports the
// figures again. True when the figures shown are final.
bool CompletePendingDiskStats(int waitMs);
// Sums and reports the sizes of the listed duplicates: on the shown drive and
// on all drives. The sums are kept for the next showing while the list is
// unchanged.
void ShowDupBytes();
// The listed duplicates' sizes by the drive of each file (FileDrive).
struct DupBytesByDrive {
  std::uint64_t bytes[32] = {};
};
// Whoever changes the list forgets the kept sums; whoever has summed the
// list as it made it hands them over, so that showing them costs no pass.
void ForgetDupBytes();
void KeepDupBytes(const DupBytesByDrive& sums);
// The drives NextSelectedDrive will return, bit d for drive d.
std::uint32_t SelectedDriveMask();
// Used clusters of the drive logged last.
std::uint64_t UsedClusters();
// The part of them a scan of the drive walks: all but what lies inside
// excluded directories. The progress meter's total.
std::uint64_t ScanWorkClusters();

}  // namespace vdx

#endif  // VDX_CATALOG_DRIVE_TABLE_H_
