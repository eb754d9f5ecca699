// The host path row: on a terminal taller than 25 rows, the row under the
// 80 x 25 screen names the real file the user is looking at (the one under
// the list's cursor bar, or the one being viewed), in the terminal's default
// colours. The row lies outside the video memory, so the screen image is the
// same with or without it; a terminal of exactly 25 rows shows nothing of it.
#ifndef VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
#define VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_

#include <string>
#include <string_view>

#include "platform/host/display.h"

namespace vdx {

// Shows the host path of the file a DOS path names (see DosEntryHostPath);
// clears the row when the path names no existing file or directory.
void ShowHostPath(std::string_view dosPath);
// Leaves the row empty.
void ClearHostPath();

// The path shown (HostPathShown) and the row's text (HostPathRowText) are
// the display's: see platform/host/display.h.

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
