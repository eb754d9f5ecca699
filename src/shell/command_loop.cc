/*
 * Runs the keyboard loop over the duplicate list. CommandLoop draws the first page, then reads a
 * key at a time; Dispatch looks the key up in kBindings and runs its action. The After value that
 * comes back says whether the cursor bar is drawn again or the loop ends. Actions share ListView,
 * Catalogue and RunState instead of passing arguments, and g_result carries the return value out.
 */
#include "shell/command_loop.h"

#include <algorithm>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "report/output_dialog.h"
#include "shell/drive_window.h"
#include "shell/help_window.h"
#include "shell/link_copies.h"
#include "shell/list_search.h"
#include "shell/list_window.h"
#include "shell/mark_compare.h"
#include "shell/mask_dialog.h"
#include "shell/rule_window.h"
#include "shell/tag_delete.h"
#include "ui/group_panel.h"
#include "ui/main_screen.h"
#include "viewer/view_file.h"

namespace vdx {

namespace {

// What a command leaves behind for the cursor bar, or that the loop ends.
enum class After { kKeepBar, kNoBar, kDrawBar, kLeave };

// What CommandLoop returns. Leave and BeginProcessing set it just before they answer kLeave, the
// one outcome on which it is read.
std::int16_t g_result = 0;

After FromMove(bool moved) { return moved ? After::kDrawBar : After::kNoBar; }

After Leave() {
  RunState.KeepRunning = 0;
  RunState.RescanNeeded = 0;
  g_result = 0;
  return After::kLeave;
}

// The list was chosen with other drives or another mask: the next F5 must
// scan again. The duplicate byte figures are shown afresh too, so that they
// no longer count the files of the forgotten list.
void ForgetList() {
  // ResetCatalogue has to come before ShowDupBytes, or the figures would still be those of the old
  // list.
  WinClear(ListWindow);
  BlankPath();
  ClearHostPath();
  ResetCatalogue();
  ShowDupBytes();
}

After Help() {
  ShowHelp();
  return After::kKeepBar;
}

After ChooseDrives() {
  if (SelectDrives()) ForgetList();
  return After::kKeepBar;
}

// ForgetList follows whatever came of the dialog, whereas ChooseDrives calls it only when
// SelectDrives returns true.
After ChooseMask() {
  EditMask();
  ShowMask();
  ForgetList();
  return After::kKeepBar;
}

// The list stays on screen. The report's mode line reads ListMode, which is not touched here, so a
// list made in one mode is not relabelled by this key.
After ToggleMode() {
  ScanSettings.Mode = ScanSettings.Mode == kModeAlias ? kModeName : kModeAlias;
  ShowMode();
  return After::kKeepBar;
}

After BeginProcessing() {
  RewindDrives();
  const int drive = NextSelectedDrive();
  if (drive == 0) {
    ShowNotice("A disk drive must be selected to begin processing");
    return After::kKeepBar;
  }
  // Looking for the first drive moved the selection on; rewinding lets processing start with that
  // same drive.
  RewindDrives();
  g_result = static_cast<std::int16_t>(drive);
  return After::kLeave;
}

After OutputToFile() {
  OutputList();
  return After::kKeepBar;
}

After Mark() { return ToggleMark() ? After::kDrawBar : After::kKeepBar; }

After Compare() {
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
  } else {
    CompareWithMarked();
  }
  return After::kKeepBar;
}

After Tag() { return FromMove(ToggleTag()); }
After Search() { return SearchList() ? After::kDrawBar : After::kKeepBar; }
After SearchNext() { return SearchAgain() ? After::kDrawBar : After::kKeepBar; }
After TagRule() { return FromMove(TagByRule()); }
After Link() { return FromMove(LinkTagged()); }
After Untag() { return FromMove(UntagAll()); }

// F8: the tagged files if there are any and the user agrees, else the file
// under the bar.
After Delete() {
  // If DeleteTagged returns false, control falls through to the single file under the bar. After
  // true, the old bar position may lie past the end of the list, so the view goes back to the top.
  // With nothing left, kDrawBar makes DrawCursorBar show its empty-list text.
  if (Catalogue.TagCount > 0 && DeleteTagged()) {
    ListView.top = 0;
    ListView.row = 0;
    if (Catalogue.DupCount > 0) DrawListPage();
    return After::kDrawBar;
  }
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
    return After::kKeepBar;
  }
  return FromMove(DeleteCurrent());
}

After ViewCurrent() {
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
    return After::kKeepBar;
  }
  switch (ViewFile(BuildFilePath(ListFile(static_cast<std::uint32_t>(ListView.current))))) {
    case ViewResult::kShown:
      break;
    case ViewResult::kNoMemory:
      ShowNotice("           The viewer needs about 16k more memory");
      break;
    case ViewResult::kCannotOpen:
      ShowNotice("           The viewer couldn't open that file");
      break;
    case ViewResult::kEmpty:
      ShowNotice("           Why view a file of 0 length ?");
      break;
  }
  // The viewer named its file alone under the screen: the group comes back.
  ShowGroupPanel(static_cast<std::uint32_t>(ListView.current));
  return After::kKeepBar;
}

After LineUp() { return FromMove(MoveLine(kKeyUp)); }
After LineDown() { return FromMove(MoveLine(kKeyDown)); }
After PageUp() { return FromMove(MovePage(kKeyPgUp)); }
After PageDown() { return FromMove(MovePage(kKeyPgDn)); }
After Home() { return FromMove(MoveHome()); }
After End() { return FromMove(MoveEnd()); }

struct Binding {
  KeyCode key;
  After (*action)();
};

// Dispatch compares codes exactly, so a letter that works in both cases needs two rows; 'n' has
// one, and 'N' only sounds the tone. Codes 3 to 26 are taken before the table is searched, so a
// row for one of them would not be reached.
constexpr Binding kBindings[] = {
    {kKeyF1, Help},
    {kKeyF2, ChooseDrives},
    {kKeyF3, ChooseMask},
    {kKeyEsc, Leave},
    {kKeyF4, ToggleMode},
    {kKeyF5, BeginProcessing},
    {kKeyF6, Mark},
    {kKeyF7, Compare},
    {kKeyF9, OutputToFile},
    {kKeyHome, Home},
    {kKeyUp, LineUp},
    {kKeyPgUp, PageUp},
    {kKeyEnd, End},
    {kKeyDown, LineDown},
    {kKeyPgDn, PageDown},
    {kKeyF10, ViewCurrent},
    {'T', Tag},
    {'t', Tag},
    {'U', Untag},
    {'u', Untag},
    {kKeyF8, Delete},
    {'/', Search},
    {'n', SearchNext},
    {'A', TagRule},
    {'a', TagRule},
    {'L', Link},
    {'l', Link},
};

// Ctrl+C ... Ctrl+Z (and Backspace, Tab and Enter, which share their codes)
// show the statistics of drive code - 1.
void ShowDriveStatistics(KeyCode key) {
  // LogToDrive works on CurrentDrive, so the new number is set first and put back on failure.
  // Ctrl+C, code 3, gives drive 2.
  const int previous = RunState.CurrentDrive;
  RunState.CurrentDrive = key - 1;
  if (!LogToDrive()) RunState.CurrentDrive = previous;
}

After Dispatch(KeyCode key) {
  if (key >= 3 && key <= 26) {
    ShowDriveStatistics(key);
    return After::kKeepBar;
  }
  const auto binding = std::find_if(std::begin(kBindings), std::end(kBindings),
                                    [key](const Binding& b) { return b.key == key; });
  if (binding == std::end(kBindings)) {
    Tone(kWarningTone);
    return After::kKeepBar;
  }
  return binding->action();
}

// Relies on ListView.current, which CommandLoop refreshes just before the call. The 24 is the
// length of the empty-list text, which centres it.
void DrawCursorBar() {
  if (Catalogue.DupCount == 0) {
    ClearHostPath();
    WinPuts(ListWindow, 0, (kListCols - 24) / 2, kColourBarOnMarked, "NO DUPLICATE FILES FOUND");
    return;
  }
  const auto current = static_cast<std::uint32_t>(ListView.current);
  const FileRecord& file = ListFile(current);
  ShowPath(BuildDirPath(file.dir));
  ShowGroupPanel(current);
  WinPuts(ListWindow, ListView.row, 0,
          ListView.current == ListView.marked ? kColourBarOnMarked : kColourCursorBar,
          FormatListLine(current));
}

}  // namespace

std::int16_t CommandLoop() {
  // No list position is -1, so no entry counts as marked until the user marks one.
  ListView.marked = -1;
  ProgressHide();
  WinClear(ListWindow);
  ShowDupCount();
  ShowMessage("");
  // Read before firstEntry is cleared below. On the first entry no bar is drawn, so the user is
  // not told that no duplicates were found before anything was scanned.
  bool redraw = ListView.firstEntry == 0;
  if (ListView.firstEntry) ShowMessage("Select mode and drives to begin");
  ListView.firstEntry = 0;
  ShowDupBytes();
  // A list shorter than the window fills only its own rows: three entries give rows 0 to 2, none
  // gives no rows.
  const std::uint32_t firstPage = std::min<std::uint32_t>(kListRows, Catalogue.DupCount);
  for (std::uint32_t p = 0; p < firstPage; ++p) {
    WinPuts(ListWindow, static_cast<int>(p), 0, kColourListLine, FormatListLine(p));
  }
  ListView.top = 0;
  ListView.row = 0;

  for (;;) {
    // Actions change top and row; the list position is derived again on every pass. With top 20
    // and row 3 it is 23.
    ListView.current = ListView.top + ListView.row;
    if (redraw) {
      redraw = false;
      DrawCursorBar();
    }
    DropTypeAheadAfterLongWork();
    const KeyCode key = ReadKey();
    // The old message goes before the action runs, so one that the action shows stays up until the
    // next key.
    ShowMessage("");
    switch (Dispatch(key)) {
      case After::kKeepBar:
        break;
      case After::kNoBar:
        redraw = false;
        break;
      case After::kDrawBar:
        redraw = true;
        break;
      case After::kLeave:
        ClearHostPath();  // the list is left: no file is under the bar
        return g_result;
    }
  }
}

}  // namespace vdx
