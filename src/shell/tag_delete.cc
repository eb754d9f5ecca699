#include "shell/tag_delete.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "catalog/since_scan.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "detect/freed_space.h"
#include "detect/keep_rules.h"
#include "platform/platform.h"
#include "shell/file_removal.h"
#include "shell/list_window.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

constexpr const char* kEmptyList = "No duplicate files in list.  Function cancelled.";

bool IsYes(KeyCode key) { return key == 'y' || key == 'Y'; }

// Forgets the mark, since the list positions are about to shift. Its line
// goes back to the normal colour, or to the bar's when the bar stands on it.
void ClearMark() {
  if (ListView.marked < 0) return;
  const int row = ListView.marked - ListView.top;
  if (row >= 0 && row < kListRows) {
    const int colour = ListView.marked == ListView.current ? kColourCursorBar : kColourListLine;
    WinRecolor(ListWindow, row, 0, colour, std::string(kListCols, ' '));
  }
  ListView.marked = -1;
}

// The full path of a list entry, its directory shown in the path field.
std::string ShowEntryPath(const FileRecord& file) {
  std::string path = BuildDirPath(file.dir);
  ShowPath(path);
  path += file.found.name;
  return path;
}

// Whether another member of the group at list position `position` still
// holds its contents on the disk exactly as the scan found them. Members at
// the list positions in `deleted` (ascending) are gone already. The members
// after it are looked at first: in a batch none of them is gone yet.
bool HasUnchangedPartner(std::uint32_t position, std::span<const std::uint32_t> deleted = {}) {
  const std::uint32_t group = ListFile(position).group;
  for (std::uint32_t p = position + 1; p < Catalogue.DupCount && ListFile(p).group == group; ++p) {
    if (FileSinceScan(ListRef(p)) == SinceScan::kUnchanged) return true;
  }
  for (std::uint32_t p = position; p > 0 && ListFile(p - 1).group == group; --p) {
    if (std::binary_search(deleted.begin(), deleted.end(), p - 1)) continue;
    if (FileSinceScan(ListRef(p - 1)) == SinceScan::kUnchanged) return true;
  }
  return false;
}

// The records of the list positions [start, end).
std::vector<RecordRef> RefsOf(std::uint32_t start, std::uint32_t end) {
  std::vector<RecordRef> refs;
  for (std::uint32_t p = start; p < end; ++p) refs.push_back(ListRef(p));
  return refs;
}

// Deletes the file at list position `position` from the disk (or moves it
// into the trash: RemoveFile). Other names
// of the same host file among `group` (hard links) keep counting as
// unchanged, although the removal sets the file's status-change time.
// A move into the trash sets it too.
Removal DeleteListed(std::uint32_t position, const std::string& path,
                     std::span<const RecordRef> group) {
  const std::vector<RecordRef> links = SameFileNames(ListRef(position), group);
  const Removal removal = RemoveFile(path);
  if (removal == Removal::kRemoved) {
    for (RecordRef link : links) FollowOwnRemoval(link);
  }
  return removal;
}

struct BatchResult {
  std::vector<std::uint32_t> deleted;  // list positions, ascending
  std::uint32_t keptLastCopies = 0;
  std::uint32_t otherFilesystem = 0;  // not moved: the trash is elsewhere
  std::vector<ListedFile> before;     // the list's files as the batch began
  FreedCounter freed;
  std::uint32_t notDeleted = 0;  // tagged files left on the disk
  bool dryRun = false;           // nothing is removed: `planned` hears of each file
  const DeletePlanned* planned = nullptr;
};

// Deletes the tagged files of the list positions [start, end), one group,
// each only while it is unchanged since the scan. In ALIAS mode a file is
// deleted only while another member not deleted in this batch still holds
// the same contents unchanged, so that the last copy is always kept.
void DeleteTaggedInGroup(std::uint32_t start, std::uint32_t end, bool alias, BatchResult& result) {
  const std::size_t before = result.deleted.size();
  const std::vector<RecordRef> group = RefsOf(start, end);
  for (std::uint32_t p = start; p < end; ++p) {
    const FileRecord& file = ListFile(p);
    if ((file.flags & kTagBit) == 0) continue;
    const std::string path = ShowEntryPath(file);
    // A batch of many files takes seconds: the look at the keyboard is what
    // lets the terminal show the path field moving on meanwhile.
    KeyWaiting();
    ++result.notDeleted;  // until it is
    if (FileSinceScan(ListRef(p)) != SinceScan::kUnchanged) continue;
    const auto gone = std::span<const std::uint32_t>(result.deleted).subspan(before);
    if (alias && !HasUnchangedPartner(p, gone)) {
      ++result.keptLastCopies;
      continue;
    }
    if (result.dryRun) {
      if (!DosCanWrite(path)) continue;
      if (*result.planned) (*result.planned)(path);
    } else {
      const Removal removal = DeleteListed(p, path, group);
      if (removal == Removal::kOtherFilesystem) ++result.otherFilesystem;
      if (removal != Removal::kRemoved) continue;
    }
    --result.notDeleted;
    result.freed.NameRemoved(result.before[p]);
    result.deleted.push_back(p);
  }
  // The group's tags are no longer all the rule's.
  if (!result.dryRun && result.deleted.size() > before) ForgetKeptIn(start, end);
}

// A regular file or directory with the read-only attribute.
bool IsReadOnlyFile(const std::string& path) {
  const int attrib = DosGetAttrib(path);
  return attrib >= 0 && (attrib & kAttrReadOnly) != 0;
}

// Why the file at list position `position` may not be deleted now, or null.
// In ALIAS mode its group must still have another unchanged copy.
const char* RefusalOf(std::uint32_t position, const std::string& path) {
  switch (FileSinceScan(ListRef(position))) {
    case SinceScan::kMissing:
      return "File does not exist";
    case SinceScan::kChanged:
      // Made read-only since the scan is a change too; the attribute says
      // more about it.
      return IsReadOnlyFile(path) ? "File is write protected" : "File has changed since the scan";
    case SinceScan::kUnchanged:
      break;
  }
  if (!DosCanWrite(path)) return "File is write protected";
  if (ScanSettings.ListMode == kModeAlias && !HasUnchangedPartner(position)) {
    return "File is the last copy of its contents";
  }
  return nullptr;
}

std::string KeptNotice(std::uint32_t kept) {
  if (kept == 1) return "1 file was kept as the last copy of its contents.";
  return std::to_string(kept) + " files were kept as the last copies of their contents.";
}

// What the batch did, for the message line.
std::string BatchMessage(const DeletionSummary& result) {
  const std::string files =
      FormatCount(result.deleted) + (result.deleted == 1 ? " file " : " files ");
  if (TrashInUse()) {
    return files + "moved to the trash: emptying it frees " + FormatFreedBytes(result.freedBytes);
  }
  return files + "deleted: " + FormatFreedBytes(result.freedBytes) + " freed";
}

void ShowCounters() {
  ShowFileCount();
  ShowDupCount();
}

}  // namespace

bool ToggleTag() {
  if (Catalogue.DupCount == 0) {
    ShowNotice(kEmptyList);
    return false;
  }
  ForgetKeptInGroup(static_cast<std::uint32_t>(ListView.current));
  FileRecord& file = ListFile(static_cast<std::uint32_t>(ListView.current));
  file.flags ^= kTagBit;
  if (file.flags & kTagBit) {
    ++Catalogue.TagCount;
  } else {
    --Catalogue.TagCount;
  }
  return true;
}

bool UntagAll() {
  if (Catalogue.DupCount == 0) {
    ShowNotice(kEmptyList);
    return false;
  }
  if (Catalogue.TagCount == 0) {
    ShowNotice("No files have been tagged.  Function cancelled.");
    return false;
  }
  for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
    ListFile(p).flags &= static_cast<std::uint16_t>(~kTagBit);
  }
  Catalogue.TagCount = 0;
  ForgetKeptFiles();
  DrawListPage();
  return true;
}

DeletionSummary DeleteTaggedFiles(bool dryRun, const DeletePlanned& planned) {
  // Each file is tried once, in list order: a file that could not be deleted
  // would be refused again.
  BatchResult result;
  result.before = LookAtListedFiles(true);
  result.dryRun = dryRun;
  result.planned = &planned;
  const bool alias = ScanSettings.ListMode == kModeAlias;
  const std::uint32_t count = Catalogue.DupCount;
  for (std::uint32_t start = 0; start < count;) {
    const std::uint32_t group = ListFile(start).group;
    std::uint32_t end = start + 1;
    bool tagged = (ListFile(start).flags & kTagBit) != 0;
    for (; end < count && ListFile(end).group == group; ++end) {
      tagged |= (ListFile(end).flags & kTagBit) != 0;
    }
    if (tagged) DeleteTaggedInGroup(start, end, alias, result);
    start = end;
  }
  DeletionSummary summary;
  summary.deleted = static_cast<std::uint32_t>(result.deleted.size());
  summary.freedBytes = result.freed.bytes();
  summary.keptLastCopies = result.keptLastCopies;
  summary.otherFilesystem = result.otherFilesystem;
  summary.notDeleted = result.notDeleted;
  if (!dryRun) {
    DropDeletedEntries(result.deleted);
    DropSoleSurvivors();
    ForgetLoneSharedMarks();
  }
  return summary;
}

bool DeleteTagged() {
  ShowMessage("Delete all tagged files ? ");
  const KeyCode key = ReadKey();
  ShowMessage("");
  if (!IsYes(key)) return false;
  ClearMark();
  const DeletionSummary result = DeleteTaggedFiles();

  ShowCounters();
  ShowDiskStats();
  WinClear(ListWindow);
  ShowMessage(BatchMessage(result));
  if (result.keptLastCopies > 0) ShowNotice(KeptNotice(result.keptLastCopies));
  if (result.otherFilesystem > 0) {
    ShowNotice(FormatCount(result.otherFilesystem) +
               (result.otherFilesystem == 1 ? " file is" : " files are") +
               " on another filesystem than the trash.");
  }
  return true;
}

bool DeleteCurrent() {
  ClearMark();
  const auto current = static_cast<std::uint32_t>(ListView.current);
  const std::string path = ShowEntryPath(ListFile(current));
  if (const char* refusal = RefusalOf(current, path)) {
    ShowMessage(refusal);
    return false;
  }
  ShowMessage("Delete this file ?");
  if (!IsYes(ReadKey())) {
    ShowMessage("Delete request cancelled");
    return false;
  }
  // The question may have stood on the screen for any length of time: what
  // was true when it was asked is looked at again.
  if (const char* refusal = RefusalOf(current, path)) {
    ShowMessage(refusal);
    return false;
  }
  std::uint32_t start = current;
  while (start > 0 && ListFile(start - 1).group == ListFile(current).group) --start;
  std::uint32_t end = current + 1;
  while (end < Catalogue.DupCount && ListFile(end).group == ListFile(current).group) ++end;
  switch (DeleteListed(current, path, RefsOf(start, end))) {
    case Removal::kRemoved:
      break;
    case Removal::kOtherFilesystem:
      ShowMessage("File is on another filesystem than the trash");
      return false;
    case Removal::kFailed:
      ShowMessage("File delete request failed");
      return false;
  }
  ShowMessage(TrashInUse() ? "File moved to the trash" : "File deleted");
  ForgetKeptInGroup(current);
  DropEntryAndSurvivor(current);
  ForgetLoneSharedMarks();

  ShowCounters();
  ShowDiskStats();
  WinClear(ListWindow);
  const auto dupCount = static_cast<std::int32_t>(Catalogue.DupCount);
  if (ListView.top + kListRows > dupCount) ListView.top = dupCount - kListRows;
  if (ListView.top < 0) ListView.top = 0;
  for (std::int32_t row = 0; row < kListRows && ListView.top + row < dupCount; ++row) {
    WinPuts(ListWindow, row, 0, kColourListLine,
            FormatListLine(static_cast<std::uint32_t>(ListView.top + row)));
  }
  if (dupCount > 0 && ListView.top + ListView.row >= dupCount) {
    ListView.row = dupCount - ListView.top - 1;
  }
  return true;
}

}  // namespace vdx
