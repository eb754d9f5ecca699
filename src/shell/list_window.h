// The duplicate list window: 16 rows of 52 columns showing the list from
// position `top`, with the cursor bar on window row `row`.
#ifndef VDX_SHELL_LIST_WINDOW_H_
#define VDX_SHELL_LIST_WINDOW_H_

#include <cstdint>
#include <string>

#include "core/key_input.h"

namespace vdx {

inline constexpr int kListRows = 16;
inline constexpr int kListCols = 52;

struct ListViewRecord {
  std::int32_t top = 0;      // list position on window row 0
  std::int32_t row = 0;      // window row of the cursor bar
  std::int32_t current = 0;  // list position under the bar when the key was read
  std::int32_t marked = -1;  // list position of the marked file, -1 for none
  std::int16_t firstEntry = 1;
};
extern ListViewRecord ListView;

// The 52-column line of a list position: file line, group number, tag mark.
std::string FormatListLine(std::uint32_t position);
// Writes the lines of positions top .. top + 15 (as far as the list goes),
// the marked one in its colour.
void DrawListPage();
// Cursor movement; true when `top` or `row` changed (the bar must be drawn
// again).
bool MoveLine(KeyCode key);
bool MovePage(KeyCode key);
bool MoveHome();
bool MoveEnd();
// Puts the bar on list position `position`: on the page shown when it is
// there, else on the page that shows it first (or on the last page). True
// when the bar moved; false for a position past the list's end.
bool MoveTo(std::uint32_t position);

}  // namespace vdx

#endif  // VDX_SHELL_LIST_WINDOW_H_
