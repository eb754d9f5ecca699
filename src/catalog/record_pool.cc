#include "catalog/record_pool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/stamp_store.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

RecordPoolRecord RecordPool;
CatalogueRecord Catalogue;

namespace {

constexpr std::uint32_t kDirRecordBytes = sizeof(DirRecord);
constexpr std::uint32_t kFileRecordBytes = sizeof(FileRecord);
// Record references are 32-bit offsets.
constexpr std::uint64_t kPoolLimit = 0xFFFFFFFFull;

CatalogueReport* g_report = nullptr;

constexpr const char* kTooLittleMemory = "Too little memory.  Execution terminated.";

void CopyName(char (&dest)[13], const char* name) {
  std::strncpy(dest, name, sizeof dest - 1);
  dest[sizeof dest - 1] = '\0';
}

// Bytes of the host block behind the pool, PoolSize or more.
std::uint64_t g_poolCapacity = 0;

// The pool grows by one step. Without a memory limit its host block grows
// ahead by an eighth, so that a large scan remaps it a few dozen times
// instead of once every step; with a limit it grows exactly by the step, and
// runs out exactly where the limit says.
bool GrowPool() {
  const std::uint64_t newSize = RecordPool.PoolSize + kPoolStep;
  if (newSize > kPoolLimit) return false;
  if (newSize > g_poolCapacity) {
    std::uint64_t capacity = newSize;
    if (MemLimit() == 0) {
      const std::uint64_t ahead = newSize / 8 / kPoolStep * kPoolStep;
      capacity = std::min(newSize + ahead, kPoolLimit / kPoolStep * kPoolStep);
    }
    void* grown = MemRealloc(RecordPool.base, capacity);
    if (grown == nullptr && capacity > newSize) {
      capacity = newSize;
      grown = MemRealloc(RecordPool.base, capacity);
    }
    if (grown == nullptr) return false;
    RecordPool.base = static_cast<std::uint8_t*>(grown);
    g_poolCapacity = capacity;
  }
  // The step is not cleared: every byte of a record is written when it is
  // added (a directory's name is padded with NULs), and nothing reads past
  // the last record.
  RecordPool.PoolSize = newSize;
  return true;
}

// The files' stamps, in the order their records were added. Records are
// back to back in the pool, directories of 17 bytes and files of 48: a
// file's place among the files is its offset less the directory records
// before it, in file records.
struct FileStamps {
  StampStore store;
  std::vector<RecordRef> dirRefs;           // directory records since the reset, ascending
  std::map<RecordRef, FileStamp> replaced;  // by ReplaceFileStamp, since the reset
  // By RecordLateFacts, by the ten thousand: ordered by record when first
  // asked for.
  std::vector<std::pair<RecordRef, FileStamp>> late;
  bool lateOrdered = true;
  std::uint32_t factsLater = 0;  // records with kFactsLaterBit
};
FileStamps& Stamps() {
  static FileStamps* stamps = new FileStamps();
  return *stamps;
}

}  // namespace

void SetCatalogueReport(CatalogueReport* report) { g_report = report; }

void ReportDirCount() {
  if (g_report != nullptr) g_report->DirCountChanged();
}

void ReportFileCount() {
  if (g_report != nullptr) g_report->FileCountChanged();
}

void ReportDupCount() {
  if (g_report != nullptr) g_report->DupCountChanged();
}

bool AllocateFirstPoolBlock() {
  void* block = MemAllocZeroed(kPoolStep);
  if (block == nullptr) return false;
  RecordPool.base = static_cast<std::uint8_t*>(block);
  RecordPool.PoolSize = kPoolStep;
  g_poolCapacity = kPoolStep;
  return true;
}

void ClearFileStamps() {
  Stamps().store.Clear();
  Stamps().dirRefs.clear();
  Stamps().replaced.clear();
  std::vector<std::pair<RecordRef, FileStamp>>().swap(Stamps().late);
  Stamps().lateOrdered = true;
  Stamps().factsLater = 0;
}

void ResetCatalogue() {
  RecordPool.PoolRoom = static_cast<std::int64_t>(RecordPool.PoolSize) - kDirRecordBytes;
  Catalogue.DirCount = 0;
  Catalogue.FileCount = 0;
  Catalogue.DupCount = 0;
  Catalogue.TagCount = 0;
  RecordPool.LastFileRef = 0;
  ClearFileStamps();
  RunState.RescanNeeded = 1;
  RunState.MemoryExhausted = 0;
  FreeFileTables();

  DirRecord& top = DirAt(0);
  top.parent = 0;
  top.name[0] = '\0';
  RecordPool.PoolNext = kDirRecordBytes;

  Catalogue.DirCount = 1;
  ReportDirCount();
  ReportFileCount();
  ReportDupCount();
}

void PoolReserve(std::uint32_t bytes) {
  RecordPool.PoolRoom -= bytes;
  if (RecordPool.PoolRoom >= 0) return;
  if (GrowPool()) {
    RecordPool.PoolRoom += kPoolStep;
    return;
  }
  RecordPool.PoolRoom += bytes;
  ShowNotice(kTooLittleMemory);
  RunState.MemoryExhausted = 1;
}

RecordRef AddDirRecord(RecordRef parent, const char* name) {
  if (RunState.MemoryExhausted) return 0;
  PoolReserve(kDirRecordBytes);
  if (RunState.MemoryExhausted) return 0;
  const auto ref = static_cast<RecordRef>(RecordPool.PoolNext);
  DirRecord& record = DirAt(ref);
  record.parent = parent;
  CopyName(record.name, name);
  Stamps().dirRefs.push_back(ref);

  ++Progress.ProgressDone;
  ProgressUpdate();

  RecordPool.PoolNext += kDirRecordBytes;
  ++Catalogue.DirCount;
  ReportDirCount();
  return ref;
}

void AddFileRecord(RecordRef dir, const FoundEntry& found, const FileStamp& stamp,
                   bool factsLater) {
  if (RunState.MemoryExhausted) return;
  PoolReserve(kFileRecordBytes);
  if (RunState.MemoryExhausted) return;
  if (!Stamps().store.Append(stamp)) {
    RecordPool.PoolRoom += kFileRecordBytes;
    ShowNotice(kTooLittleMemory);
    RunState.MemoryExhausted = 1;
    return;
  }
  const auto ref = static_cast<RecordRef>(RecordPool.PoolNext);
  FileRecord& record = FileAt(ref);
  record.dir = dir;
  record.group = 0;
  record.flags = static_cast<std::uint16_t>(((RunState.CurrentDrive & 0x1F) << 1) |
                                            (factsLater ? kFactsLaterBit : 0));
  record.found = found;
  record.prev = RecordPool.LastFileRef;
  if (factsLater) ++Stamps().factsLater;

  RecordPool.LastFileRef = ref;
  ++Catalogue.FileCount;
  RecordPool.PoolNext += kFileRecordBytes;
  ReportFileCount();
}

void ReplaceFileStamp(RecordRef file, const FileStamp& stamp) { Stamps().replaced[file] = stamp; }

std::uint32_t FilesWithFactsLater() { return Stamps().factsLater; }

void RecordLateFacts(std::vector<std::pair<RecordRef, FileStamp>>&& looked) {
  if (looked.empty()) return;
  Stamps().factsLater -= static_cast<std::uint32_t>(looked.size());
  auto& late = Stamps().late;
  if (late.empty()) {
    late = std::move(looked);
  } else {
    late.insert(late.end(), looked.begin(), looked.end());
  }
  Stamps().lateOrdered = false;
}

FileStamp FileStampOf(RecordRef file) {
  if (const auto it = Stamps().replaced.find(file); it != Stamps().replaced.end()) {
    return it->second;
  }
  if (auto& late = Stamps().late; !late.empty()) {
    if (!Stamps().lateOrdered) {
      std::sort(late.begin(), late.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      Stamps().lateOrdered = true;
    }
    const auto it =
        std::lower_bound(late.begin(), late.end(), file,
                         [](const auto& entry, RecordRef ref) { return entry.first < ref; });
    if (it != late.end() && it->first == file) return it->second;
  }
  const auto& dirs = Stamps().dirRefs;
  const auto dirsBefore =
      static_cast<std::uint32_t>(std::lower_bound(dirs.begin(), dirs.end(), file) - dirs.begin());
  // The top record comes first of all.
  const std::uint32_t place = (file - kDirRecordBytes * (dirsBefore + 1)) / kFileRecordBytes;
  return Stamps().store.At(place);
}

void AppendDirPath(std::string& out, RecordRef dir) {
  // The names are met from the directory up to its drive's root: the usual
  // few are kept on the way up and written in order; a deeper path is
  // measured first and written from its end.
  constexpr int kShallow = 16;
  const char* names[kShallow];
  std::size_t lengths[kShallow];
  int depth = 0;
  RecordRef ref = dir;
  for (; ref != 0 && depth < kShallow; ref = DirAt(ref).parent) {
    names[depth] = DirAt(ref).name;
    lengths[depth] = RecordNameLength(DirAt(ref).name);
    ++depth;
  }
  if (ref == 0) {
    while (depth > 0) {
      --depth;
      out.append(names[depth], lengths[depth]);
      out += '\\';
    }
    return;
  }
  std::size_t length = 0;
  for (ref = dir; ref != 0; ref = DirAt(ref).parent)
    length += RecordNameLength(DirAt(ref).name) + 1;
  const std::size_t start = out.size();
  out.resize(start + length);
  char* end = out.data() + start + length;
  for (ref = dir; ref != 0; ref = DirAt(ref).parent) {
    const std::size_t size = RecordNameLength(DirAt(ref).name);
    *--end = '\\';
    end -= size;
    std::memcpy(end, DirAt(ref).name, size);
  }
}

std::string BuildDirPath(RecordRef dir) {
  std::string path;
  AppendDirPath(path, dir);
  return path;
}

std::string BuildFilePath(const FileRecord& file) {
  return BuildDirPath(file.dir) + file.found.name;
}

}  // namespace vdx
