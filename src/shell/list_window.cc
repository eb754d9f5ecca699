/*
 * Keeps the scroll position and cursor bar of the duplicate list in ListView and writes the list's
 * lines into ListWindow. The bar stands on list position top + row, and the movement functions
 * change only those two, holding them inside the list. They neither draw the bar nor update
 * current, which must still name the bar's old position when MoveLine or MoveTo gives that line
 * its plain colour back.
 */
#include "shell/list_window.h"

#include <algorithm>

#include "catalog/record_pool.h"
#include "platform/platform.h"
#include "ui/file_line.h"
#include "ui/fit_text.h"
#include "ui/main_screen.h"

namespace vdx {

ListViewRecord ListView;

namespace {

std::int32_t DupCount() { return static_cast<std::int32_t>(Catalogue.DupCount); }

int LineColour(std::int32_t position) {
  return position == ListView.marked ? kColourMarked : kColourListLine;
}

}  // namespace

std::string FormatListLine(std::uint32_t position) {
  const FileRecord& file = ListFile(position);
  std::string line = FormatFileLine(file);
  // Between the name and the time: the mark of a name of one file with
  // another of the group, which deleting frees nothing.
  if (file.flags & kSharedBit) line[14] = '\xF0';
  line += "  ";
  line += FitCount(file.group, 5);
  line += (file.flags & kTagBit) ? '\xAE' : ' ';
  return line;
}

void DrawListPage() {
  for (int row = 0; row < kListRows; ++row) {
    const std::int32_t position = ListView.top + row;
    // Rows past the end of a short list are left as they are, not blanked.
    if (position >= DupCount()) break;
    WinPuts(ListWindow, row, 0, LineColour(position),
            FormatListLine(static_cast<std::uint32_t>(position)));
  }
}

// Moves the bar within the window first and scrolls by one line only when it is at the edge. The
// entry that a scroll brings into view is not written here.
bool MoveLine(KeyCode key) {
  if (DupCount() == 0) return false;
  const std::int32_t oldTop = ListView.top;
  const std::int32_t oldRow = ListView.row;
  if (key == kKeyUp) {
    if (ListView.row > 0) {
      --ListView.row;
    } else if (ListView.top > 0) {
      WinScrollDown(ListWindow, 1);
      --ListView.top;
    }
  } else {
    // The second test holds the bar on the last entry of a list shorter than the window: with 3
    // entries it stops at row 2.
    if (ListView.row < kListRows - 1 && ListView.row < DupCount() - 1) {
      ++ListView.row;
    } else if (ListView.top < DupCount() - kListRows) {
      WinScrollUp(ListWindow, 1);
      ++ListView.top;
    }
  }
  if (ListView.top == oldTop && ListView.row == oldRow) return false;
  // The line that carried the bar has moved with the scroll, if any.
  const int barRow = oldRow + oldTop - ListView.top;
  WinRecolor(ListWindow, barRow, 0, LineColour(ListView.current), std::string(kListCols, ' '));
  return true;
}

bool MovePage(KeyCode key) {
  if (DupCount() == 0) return false;
  const std::int32_t oldTop = ListView.top;
  ListView.top += key == kKeyPgUp ? -kListRows : kListRows;
  // The order of the two limits matters: 40 entries give a last top of 24, but 10 entries give -6,
  // which the next line raises to 0.
  if (ListView.top > DupCount() - kListRows) ListView.top = DupCount() - kListRows;
  if (ListView.top < 0) ListView.top = 0;
  if (ListView.top == oldTop) return false;
  DrawListPage();
  if (ListView.top + ListView.row >= DupCount()) ListView.row = DupCount() - ListView.top - 1;
  return true;
}

bool MoveHome() {
  if (DupCount() == 0) return false;
  const bool atHome = ListView.top == 0 && ListView.row == 0;
  ListView.top = 0;
  ListView.row = 0;
  if (atHome) return false;
  DrawListPage();
  return true;
}

bool MoveEnd() {
  if (DupCount() == 0) return false;
  const std::int32_t oldTop = ListView.top;
  const std::int32_t oldRow = ListView.row;
  // With 40 entries this ends at top 24, row 15; with 10 entries at top 0, row 9.
  ListView.top = DupCount() - kListRows;
  if (ListView.top < 0) ListView.top = 0;
  ListView.row = kListRows - 1;
  if (ListView.top + ListView.row >= DupCount()) ListView.row = DupCount() - ListView.top - 1;
  if (ListView.top == oldTop && ListView.row == oldRow) return false;
  DrawListPage();
  return true;
}

bool MoveTo(std::uint32_t position) {
  // This also turns away every position when the list is empty.
  if (position >= static_cast<std::uint32_t>(DupCount())) return false;
  const auto p = static_cast<std::int32_t>(position);
  if (ListView.top + ListView.row == p) return false;
  if (p >= ListView.top && p < ListView.top + kListRows) {
    // On the page: only the old bar's line changes colour.
    WinRecolor(ListWindow, ListView.row, 0, LineColour(ListView.current),
               std::string(kListCols, ' '));
    ListView.row = p - ListView.top;
    return true;
  }
  // Off the page: the page that shows it at the top, or the last page.
  ListView.top = std::min(p, std::max(DupCount() - kListRows, 0));
  // Near the end the row is not 0: position 30 of 40 gives top 24 and row 6.
  ListView.row = p - ListView.top;
  DrawListPage();
  return true;
}

}  // namespace vdx
