// The host path row: on a terminal taller than 25 rows, the row under the
// 80 x 25 screen names the real file the user is looking at (the one under
// the list's cursor bar, or the one being viewed), in the terminal's default
// colours. The row lies outside the video memory, so the screen image is the
// same with or without it; a terminal of exactly 25 rows shows nothing of it.
#ifndef VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
#define VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_

#include <string>
#include <string_view>

namespace vdx {

// Shows the host path of the file a DOS path names (see DosEntryHostPath);
// clears the row when the path names no existing file or directory.
void ShowHostPath(std::string_view dosPath);
// Leaves the row empty.
void ClearHostPath();

// The host path the row shows, raw bytes; empty when it shows none.
const std::string& HostPathShown();

// What the row of a terminal `width` columns wide shows for `hostPath`, as
// UTF-8: the path with each byte that is not part of valid UTF-8 and each
// control or unprintable character as U+FFFD (so that no name can send
// anything but text to the terminal), and, when that is wider than `width`
// columns, its end after "…". Needs a UTF-8 locale for character widths.
std::string HostPathRowText(std::string_view hostPath, int width);

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
