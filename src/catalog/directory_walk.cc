#include "catalog/directory_walk.h"

#include <cstring>

#include "catalog/drive_table.h"
#include "catalog/scan_mask.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

WalkReport* g_report = nullptr;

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
  return found;
}

}  // namespace

void SetWalkReport(WalkReport* report) { g_report = report; }

void WalkDirectory(RecordRef dir, const std::string& parentPath) {
  std::string path = parentPath + DirAt(dir).name;
  if (!DosChDir(path)) return;
  if (dir != 0) path += '\\';
  if (g_report != nullptr) g_report->Entered(path);

  FindRecord entry;
  bool found = DosFindFirst("*.*", kWalkAttributes, entry);
  while (found) {
    if (entry.attrib & kAttrDirectory) {
      if (!IsDotEntry(entry.name)) {
        const RecordRef child = AddDirRecord(dir, entry.name);
        if (RunState.MemoryExhausted) break;
        WalkDirectory(child, path);
      }
    } else {
      const std::uint64_t clusters =
          (entry.size + DiskStats.ClusterBytes - 1) / DiskStats.ClusterBytes;
      Progress.ProgressDone += static_cast<std::int64_t>(clusters);
      ProgressUpdate();
      if (ScanSettings.MaskMatchesAll || MatchMask(entry.name)) {
        AddFileRecord(dir, EntryOf(entry));
      }
    }
    if (RunState.MemoryExhausted) break;
    found = DosFindNext(entry);
    if (RunState.AbortRequested) break;
  }
  if (!RunState.MemoryExhausted) DosChDir(parentPath);
  if (g_report != nullptr) g_report->Left(parentPath);
}

}  // namespace vdx
