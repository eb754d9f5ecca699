#include "shell/tag_delete.h"

#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "detect/freed_space.h"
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

enum class OnDisk { kAsScanned, kChanged, kMissing };

// Whether the file is still the one the scan recorded: the same regular file
// (when the scan knew its inode), of the same size and modification time.
// Anything else may no longer be a duplicate and must not be deleted.
OnDisk LookAtFile(const FileRecord& file, const std::string& path) {
  DosFileInfo info;
  if (!DosGetFileInfo(path, info)) {
    return DosLastError() == DosError::kNotRegular ? OnDisk::kChanged : OnDisk::kMissing;
  }
  const FoundEntry& found = file.found;
  if ((info.attrib & kAttrDirectory) != 0 || info.size != found.size || info.time != found.time ||
      info.date != found.date || (found.inode != 0 && info.inode != found.inode)) {
    return OnDisk::kChanged;
  }
  return OnDisk::kAsScanned;
}

// The full path of a list entry, its directory shown in the path field.
std::string ShowEntryPath(const FileRecord& file) {
  std::string path = BuildDirPath(file.dir);
  ShowPath(path);
  path += file.found.name;
  return path;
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

// Deletes the tagged files of the list positions [start, end), one group. In
// ALIAS mode a file is deleted only while another member still holds the
// same contents on the disk.
void DeleteTaggedInGroup(std::uint32_t start, std::uint32_t end, bool alias, BatchResult& result) {
  std::vector<OnDisk> state;
  std::uint32_t copies = 0;
  if (alias) {
    for (std::uint32_t p = start; p < end; ++p) {
      const FileRecord& file = ListFile(p);
      state.push_back(LookAtFile(file, BuildFilePath(file)));
      if (state.back() == OnDisk::kAsScanned) ++copies;
    }
  }
  for (std::uint32_t p = start; p < end; ++p) {
    const FileRecord& file = ListFile(p);
    if ((file.flags & kTagBit) == 0) continue;
    const std::string path = ShowEntryPath(file);
    // A batch of many files takes seconds: the look at the keyboard is what
    // lets the terminal show the path field moving on meanwhile.
    KeyWaiting();
    const OnDisk now = alias ? state[p - start] : LookAtFile(file, path);
    ++result.notDeleted;  // until it is
    if (now != OnDisk::kAsScanned) continue;
    if (alias && copies == 1) {
      ++result.keptLastCopies;
      continue;
    }
    if (result.dryRun) {
      if (!DosCanWrite(path)) continue;
      if (*result.planned) (*result.planned)(path);
    } else {
      const Removal removal = RemoveFile(path);
      if (removal == Removal::kOtherFilesystem) ++result.otherFilesystem;
      if (removal != Removal::kRemoved) continue;
    }
    --result.notDeleted;
    result.freed.NameRemoved(result.before[p]);
    result.deleted.push_back(p);
    if (alias) --copies;
  }
}

// Whether another member of the group at list position `position` still
// holds the contents on the disk as the scan found it.
bool HasOtherCopy(std::uint32_t position) {
  const std::uint32_t group = ListFile(position).group;
  std::uint32_t start = position;
  while (start > 0 && ListFile(start - 1).group == group) --start;
  for (std::uint32_t p = start; p < Catalogue.DupCount && ListFile(p).group == group; ++p) {
    if (p == position) continue;
    const FileRecord& partner = ListFile(p);
    if (LookAtFile(partner, BuildFilePath(partner)) == OnDisk::kAsScanned) return true;
  }
  return false;
}

// Why the file at list position `position` may not be deleted now, or null.
// In ALIAS mode its group must still have another copy of the contents.
const char* RefusalOf(std::uint32_t position, const std::string& path) {
  switch (LookAtFile(ListFile(position), path)) {
    case OnDisk::kMissing:
      return "File does not exist";
    case OnDisk::kChanged:
      return "File has changed since the scan";
    case OnDisk::kAsScanned:
      break;
  }
  if (!DosCanWrite(path)) return "File is write protected";
  if (ScanSettings.ListMode == kModeAlias && !HasOtherCopy(position)) {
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

bool UnchangedSinceScan(const FileRecord& file) {
  return LookAtFile(file, BuildFilePath(file)) == OnDisk::kAsScanned;
}

void RecordOwnChange(FileRecord& file) {
  DosFileInfo info;
  if (!DosGetFileInfo(BuildFilePath(file), info)) return;
  file.found.size = info.size;
  file.found.time = info.time;
  file.found.date = info.date;
  file.found.inode = info.inode;
}

bool ToggleTag() {
  if (Catalogue.DupCount == 0) {
    ShowNotice(kEmptyList);
    return false;
  }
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
  switch (RemoveFile(path)) {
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
  DropEntryAndSurvivor(current);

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
