// What the viewer shows: the 23 text rows drawn from the line index, the
// status fields, the two display options (tab expansion and the top bit),
// the help box and the End search's progress bar. The text rows go straight
// into the video memory; the status fields through the console.
#ifndef VDX_VIEWER_VIEWER_SCREEN_H_
#define VDX_VIEWER_VIEWER_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// Tab stop width used by DrawText (8 or 4).
void SetTabStops(int width);

// Screen rows 1 to 23 from entry `topLine` on, shifted by `hshift` columns,
// yellow on blue.
void DrawText();
// The line and column numbers on row 0, and the option indicators on row 24
// when they changed.
void DrawStatus();
// The file's path on row 0 from column 38; a path longer than 41 characters
// shows "..." and its last 38.
void ShowViewedPath(std::string_view path);

// Key T: Tab 8, NoTabs, Tab 4, Tab 8 again. Key W: top bit shown or stripped.
void NextTabSetting();
void ToggleHighBit();

void ShowViewerHelp();
void ShowEndProgress();
// The bar of the End search for a block at `blockPos`: a 30th of the file
// length per cell.
void DrawEndProgress(std::uint64_t blockPos, std::uint64_t fileLength);

// The line number as the status row shows it, in the 9 columns before the
// column label, padded with blanks; a number of more than 9 digits is
// shortened with a unit (1234567K) so that it never reaches the label.
std::string LineNumberText(std::uint64_t lineNo);

}  // namespace vdx

#endif  // VDX_VIEWER_VIEWER_SCREEN_H_
