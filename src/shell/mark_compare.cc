/*
 * Keeps one marked list position in ListView.marked and compares its file with the one under the
 * bar. ToggleMark only takes the marked colour off the old line; the new one is drawn by the
 * caller. CompareWithMarked does its cheap checks first and reads contents only when two different
 * entries have equal recorded sizes and both files open.
 */
#include "shell/mark_compare.h"

#include <string>

#include "catalog/record_pool.h"
#include "core/messages.h"
#include "detect/compare_files.h"
#include "platform/platform.h"
#include "shell/list_window.h"
#include "ui/main_screen.h"

namespace vdx {

bool ToggleMark() {
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
    return false;
  }
  if (ListView.marked < 0) {
    ListView.marked = ListView.current;
    return true;
  }
  // A mark scrolled out of view has no line to recolour. With top 20, a mark at 25 is on window
  // row 5, but one at 40 would give row 20, beyond the last row, 15.
  const bool inView = ListView.marked >= ListView.top && ListView.marked < ListView.top + kListRows;
  if (inView || ListView.marked == ListView.current) {
    WinRecolor(ListWindow, ListView.marked - ListView.top, 0, kColourListLine,
               std::string(kListCols, ' '));
  }
  ListView.marked = ListView.marked == ListView.current ? -1 : ListView.current;
  return true;
}

void CompareWithMarked() {
  if (ListView.marked < 0) {
    ShowMessage("No file has been marked for comparison");
    return;
  }
  if (ListView.marked == ListView.current) {
    ShowMessage("Why compare a file to itself?");
    return;
  }
  const FileRecord& marked = ListFile(static_cast<std::uint32_t>(ListView.marked));
  const FileRecord& current = ListFile(static_cast<std::uint32_t>(ListView.current));
  const std::uint64_t markedSize = marked.found.size;  // packed: copy, never bind
  const std::uint64_t currentSize = current.found.size;
  // These are the sizes in the catalogue, so unequal ones end the compare before either file is
  // opened.
  if (markedSize != currentSize) {
    ShowMessage("Files of different sizes cannot be the same");
    return;
  }
  const int markedHandle = DosOpenRead(BuildFilePath(marked));
  if (markedHandle < 0) {
    ShowMessage("Cannot open marked file.  Compare aborted");
    return;
  }
  ShowPath(BuildDirPath(current.dir));
  const int currentHandle = DosOpenRead(BuildFilePath(current));
  if (currentHandle < 0) {
    ShowMessage("Cannot open file at cursor.  Compare aborted");
    // The marked file is already open here and must be closed before this early return.
    DosClose(markedHandle);
    return;
  }
  if (CompareFiles(markedHandle, currentHandle) == 1) {
    ShowMessage("File contents are identical");
  } else if (CompareStatus == kCompareNoMemory) {
    ShowMessage("Need about 16k more memory");
  } else {
    ShowMessage("Files are different");
  }
  DosClose(markedHandle);
  DosClose(currentHandle);
}

}  // namespace vdx
