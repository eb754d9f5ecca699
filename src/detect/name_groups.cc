#include "detect/name_groups.h"

#include <cstring>

#include "catalog/catalogue_edit.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"

namespace vdx {

namespace {

// The table's records lie all over the pool: asking for one a little ahead
// of the one being looked at hides most of the memory's latency.
constexpr std::uint32_t kPrefetchDistance = 16;

void PrefetchTableFile(std::uint32_t position, std::uint32_t n) {
  if (position >= n) return;
  // A record may straddle two cache lines.
  const char* record = reinterpret_cast<const char*>(&TableFile(position));
  __builtin_prefetch(record);
  __builtin_prefetch(record + sizeof(FileRecord) - 1);
}

// Lists the file at `position`, counting its size for the figures the screen
// shows of the list.
void AppendToList(std::uint32_t position, DupBytesByDrive& sums) {
  Catalogue.DupIndex[Catalogue.DupCount++] = position;
  const FileRecord& file = TableFile(position);
  sums.bytes[FileDrive(file)] += file.found.size;
}

// Wipes the groups, tags and marks of an earlier grouping, position by position
// just ahead of the grouping, so that each record is fetched from memory
// once for both.
class Wiper {
 public:
  explicit Wiper(std::uint32_t n) : n_(n) {}
  // Positions up to and including `position` are wiped.
  void Through(std::uint32_t position) {
    while (next_ <= position && next_ < n_) {
      FileRecord& file = TableFile(next_++);
      file.group = 0;
      file.flags &= static_cast<std::uint16_t>(~(kTagBit | kSharedBit | kKeptBit));
    }
  }
  void All() {
    if (n_ > 0) Through(n_ - 1);
  }

 private:
  std::uint32_t n_;
  std::uint32_t next_ = 0;
};

}  // namespace

bool SameTableName(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t* ranks = Catalogue.NameRanks;
  if (ranks != nullptr) return ranks[a] == ranks[b];
  return std::strcmp(TableFile(a).found.name, TableFile(b).found.name) == 0;
}

void FindNameGroups() {
  Catalogue.DupCount = 0;
  ForgetDupBytes();
  ScanSettings.ListMode = kModeName;
  if (Catalogue.FileTable == nullptr) return;
  ShowMessage("Identifying name duplications");
  ProgressBegin();

  const std::uint32_t n = Catalogue.FileCount;
  Catalogue.GroupCount = 0;
  Progress.ProgressTotal = n;
  Progress.ProgressDone = 0;
  Catalogue.TagCount = 0;
  // Every position is wiped before the grouping writes to it or stops, as
  // if all were wiped first.
  Wiper wipe(n);
  DupBytesByDrive sums;

  std::uint32_t i = 0;
  std::uint32_t j = 1;
  while (j < n) {
    PrefetchTableFile(j + kPrefetchDistance, n);
    wipe.Through(j);
    Progress.ProgressDone = i;
    ProgressUpdate();
    if (RunState.AbortRequested) break;
    if (!SameTableName(i, j)) {
      ++i;
      ++j;
      continue;
    }
    ++Catalogue.GroupCount;
    TableFile(i).group = Catalogue.GroupCount;
    AppendToList(i, sums);
    do {
      PrefetchTableFile(j + kPrefetchDistance, n);
      wipe.Through(j);
      AppendToList(j, sums);
      TableFile(j).group = Catalogue.GroupCount;
      ++j;
      ReportDupCount();
    } while (j < n && SameTableName(j, i));
    i = j;
    j = i + 1;
  }
  wipe.All();
  KeepDupBytes(sums);
  FreeNameRanks();  // used once: nothing needs them after the grouping
  ProgressHide();
}

}  // namespace vdx
