#include "catalog/directory_walk.h"

#include <bit>
#include <cstring>
#include <vector>

#include "catalog/drive_table.h"
#include "catalog/scan_mask.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

constexpr std::uint8_t kWalkAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

FoundEntry EntryOf(const FindRecord& record) {
  FoundEntry found{};
  found.attrib = record.attrib;
  found.time = record.time;
  found.date = record.date;
  found.size = record.size;
  std::memcpy(found.name, record.name, sizeof found.name);
  found.inode = record.inode;
  return found;
}

WalkReport* g_report = nullptr;

// One directory being searched. The walk keeps these on its own stack, so
// that the depth of a tree costs memory, not the program's call stack.
struct Level {
  RecordRef dir;
  std::size_t parentLength;  // length of the parent's path in `path`
  FindRecord entry;
  bool found;
};

// The search of every directory entered, and the path of the deepest, which
// grows by a name on the way down and is cut back on the way up.
class Walk {
 public:
  explicit Walk(const std::string& parentPath)
      : path_(parentPath), clusterBytes_(DiskStats.ClusterBytes) {
    // Clusters are nearly always a power of two bytes: a shift then does
    // for every file what a division would.
    if (clusterBytes_ != 0 && (clusterBytes_ & (clusterBytes_ - 1)) == 0) {
      clusterShift_ = std::countr_zero(clusterBytes_);
    }
  }

  void Run(RecordRef top) {
    if (!Enter(top)) return;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (!level.found) {
        Leave();
        continue;
      }
      if (level.entry.attrib & kAttrDirectory) {
        // An excluded directory is neither entered nor counted.
        if (!IsDotEntry(level.entry.name) && !level.entry.excluded) {
          const RecordRef child = AddDirRecord(level.dir, level.entry.name);
          if (RunState.MemoryExhausted) {
            level.found = false;
            continue;
          }
          // The whole subtree is walked before this directory's next entry.
          if (Enter(child)) continue;
        }
      } else {
        HandleFile(level);
      }
      Advance(levels_.back());
    }
  }

 private:
  // Makes the directory current and starts its search; false (nothing
  // pushed) when it cannot be entered.
  bool Enter(RecordRef dir) {
    const std::size_t parentLength = path_.size();
    const char* name = DirAt(dir).name;
    // Below the drive's root, each directory is entered from its parent,
    // which is current: one step, whatever the depth.
    if (!DosChDir(levels_.empty() ? std::string_view(path_ + name) : std::string_view(name))) {
      return false;
    }
    path_ += name;
    if (dir != 0) path_ += '\\';
    if (g_report != nullptr) g_report->Entered(path_);
    levels_.push_back(Level{dir, parentLength, FindRecord{}, false});
    Level& level = levels_.back();
    level.found = DosFindFirst("*.*", kWalkAttributes, level.entry);
    return true;
  }

  // The directory's search is over: back to its parent.
  void Leave() {
    const std::size_t parentLength = levels_.back().parentLength;
    levels_.pop_back();
    path_.resize(parentLength);
    // The drive's root was entered without a change of directory.
    if (!RunState.MemoryExhausted && !levels_.empty()) DosChDir("..");
    if (g_report != nullptr) g_report->Left(path_);
    if (!levels_.empty()) Advance(levels_.back());
  }

  // After an entry: stop at once when memory ran out; otherwise take the
  // next entry, and stop after taking it when the user aborted (so the first
  // entry of every directory is handled).
  static void Advance(Level& level) {
    if (RunState.MemoryExhausted) {
      level.found = false;
      return;
    }
    level.found = DosFindNext(level.entry);
    if (RunState.AbortRequested) level.found = false;
  }

  // While the drive's tree is still being counted, looks now and then
  // whether the count has ended; then the figures are shown again and the
  // meter gets its total.
  void TakeTotalWhenCounted() {
    constexpr unsigned kFilesBetweenLooks = 1024;
    if (++filesSinceLook_ < kFilesBetweenLooks) return;
    filesSinceLook_ = 0;
    if (!CompletePendingDiskStats(0)) return;
    Progress.TotalPending = false;
    Progress.ProgressTotal = static_cast<std::int64_t>(ScanWorkClusters());
  }

  void HandleFile(const Level& level) {
    const std::uint64_t bytes = level.entry.size + clusterBytes_ - 1;
    const std::uint64_t clusters =
        clusterShift_ >= 0 ? bytes >> clusterShift_ : bytes / clusterBytes_;
    Progress.ProgressDone += static_cast<std::int64_t>(clusters);
    if (Progress.TotalPending) TakeTotalWhenCounted();
    ProgressUpdate();
    // The scan filters leave a file out as a mask that does not match it
    // does: its work is done, it is not cataloged.
    if (level.entry.excluded || !SizeWanted(filters_, level.entry.size)) return;
    if (ScanSettings.MaskMatchesAll || MatchMask(level.entry.name)) {
      AddFileRecord(level.dir, EntryOf(level.entry), level.entry.stamp, level.entry.factsLater);
    }
  }

  std::string path_;
  std::vector<Level> levels_;
  std::uint64_t clusterBytes_;
  int clusterShift_ = -1;
  const ScanFilters& filters_ = PlatformScanFilters();
  unsigned filesSinceLook_ = 0;  // files since the count was last looked at
};

}  // namespace

void SetWalkReport(WalkReport* report) { g_report = report; }

void WalkDirectory(RecordRef dir, const std::string& parentPath) { Walk(parentPath).Run(dir); }

}  // namespace vdx
