#include "catalog/catalogue_edit.h"

#include <algorithm>
#include <vector>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

// Set on the record of a file taken out of the catalogue, for the walk along
// the file chain that unlinks it. Such a record is never reached again.
constexpr std::uint16_t kDroppedBit = 0x8000;

void Untag(FileRecord& file) {
  if ((file.flags & kTagBit) == 0) return;
  file.flags &= static_cast<std::uint16_t>(~kTagBit);
  --Catalogue.TagCount;
}

// Removes the given list positions (ascending) from DupIndex, closing up.
void RemoveListPositions(std::span<const std::uint32_t> positions) {
  std::uint32_t* list = Catalogue.DupIndex;
  std::uint32_t out = positions.empty() ? Catalogue.DupCount : positions.front();
  std::size_t next = 0;
  for (std::uint32_t p = out; p < Catalogue.DupCount; ++p) {
    if (next < positions.size() && positions[next] == p) {
      ++next;
      continue;
    }
    list[out++] = list[p];
  }
  Catalogue.DupCount = out;
  ForgetDupBytes();
}

// Files are linked newest first; a dropped record's successor takes over
// its `prev`, and LastFileRef moves on when the newest file goes.
// Records are packed: `prev` is written through the record, never through
// a pointer to it, which may be misaligned.
void UnlinkDroppedFiles() {
  RecordRef kept = 0;  // the newest file kept so far; 0 while there is none
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0;) {
    FileRecord& file = FileAt(ref);
    const RecordRef prev = file.prev;
    if ((file.flags & kDroppedBit) == 0) {
      kept = ref;
    } else if (kept == 0) {
      RecordPool.LastFileRef = prev;
    } else {
      FileAt(kept).prev = prev;
    }
    ref = prev;
  }
}

// Removes the given FileTable positions (ascending, distinct) from the
// table and from the name ranks when there are any, closing up, and marks
// their records dropped for UnlinkDroppedFiles.
void RemoveTablePositions(std::span<const std::uint32_t> positions) {
  RecordRef* table = Catalogue.FileTable;
  std::uint32_t* ranks = Catalogue.NameRanks;
  std::uint32_t out = positions.front();
  std::size_t next = 0;
  for (std::uint32_t f = out; f < Catalogue.FileCount; ++f) {
    if (next < positions.size() && positions[next] == f) {
      FileAt(table[f]).flags |= kDroppedBit;
      ++next;
      continue;
    }
    if (ranks != nullptr) ranks[out] = ranks[f];
    table[out++] = table[f];
  }
  Catalogue.FileCount = out;
}

}  // namespace

void FreeNameRanks() {
  MemFree(Catalogue.NameRanks);
  Catalogue.NameRanks = nullptr;
}

void FreeFileTables() {
  ForgetDupBytes();
  FreeNameRanks();
  MemFree(Catalogue.FileTable);
  MemFree(Catalogue.DupIndex);
  Catalogue.FileTable = nullptr;
  Catalogue.DupIndex = nullptr;
}

void BuildFileTable() {
  FreeFileTables();  // a reset has freed them already; a second build must not leak
  const std::uint32_t count = Catalogue.FileCount;
  if (count == 0) return;
  Catalogue.FileTable = static_cast<RecordRef*>(MemAllocZeroed(sizeof(RecordRef) * count));
  Catalogue.DupIndex = static_cast<std::uint32_t*>(MemAllocZeroed(sizeof(std::uint32_t) * count));
  if (Catalogue.FileTable == nullptr || Catalogue.DupIndex == nullptr) {
    FreeFileTables();
    ShowNotice("Too little memory.  Execution terminated.");
    DosChDir(RunState.StartDirectory);
    RunState.MemoryExhausted = 1;
    return;
  }
  std::uint32_t i = 0;
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0 && i < count; ref = FileAt(ref).prev) {
    Catalogue.FileTable[i++] = ref;
  }
}

void DropDeletedEntries(std::span<const std::uint32_t> positions) {
  if (positions.empty()) return;
  std::vector<std::uint32_t> tablePositions;
  tablePositions.reserve(positions.size());
  for (std::uint32_t p : positions) {
    const std::uint32_t f = Catalogue.DupIndex[p];
    Untag(TableFile(f));
    tablePositions.push_back(f);
  }
  std::sort(tablePositions.begin(), tablePositions.end());
  FreeNameRanks();
  RemoveTablePositions(tablePositions);

  RemoveListPositions(positions);
  // Each remaining value moves down by the number of table entries removed
  // before it.
  for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
    std::uint32_t& value = Catalogue.DupIndex[p];
    const auto below = std::lower_bound(tablePositions.begin(), tablePositions.end(), value);
    value -= static_cast<std::uint32_t>(below - tablePositions.begin());
  }
  UnlinkDroppedFiles();
}

void DropUnfoundFiles(std::span<const std::uint32_t> positions) {
  if (positions.empty()) return;
  RemoveTablePositions(positions);
  UnlinkDroppedFiles();
  ReportFileCount();
}

std::uint32_t DropSoleSurvivors() {
  std::vector<std::uint32_t> lone;
  const std::uint32_t count = Catalogue.DupCount;
  for (std::uint32_t start = 0; start < count;) {
    const std::uint32_t group = ListFile(start).group;
    std::uint32_t end = start + 1;
    while (end < count && ListFile(end).group == group) ++end;
    if (end - start == 1) {
      Untag(ListFile(start));
      lone.push_back(start);
    }
    start = end;
  }
  RemoveListPositions(lone);
  return static_cast<std::uint32_t>(lone.size());
}

std::uint32_t DropEntryAndSurvivor(std::uint32_t position) {
  const std::uint32_t group = ListFile(position).group;
  std::uint32_t partners = 0;
  std::uint32_t last = position;
  for (std::uint32_t q = position; q > 0 && ListFile(q - 1).group == group; --q) {
    ++partners;
    last = q - 1;
  }
  for (std::uint32_t q = position + 1; q < Catalogue.DupCount && ListFile(q).group == group; ++q) {
    ++partners;
    last = q;
  }

  const std::uint32_t deleted[] = {position};
  DropDeletedEntries(deleted);
  if (partners != 1) return 1;
  const std::uint32_t survivor[] = {last > position ? last - 1 : last};
  Untag(ListFile(survivor[0]));
  RemoveListPositions(survivor);
  return 2;
}

}  // namespace vdx
