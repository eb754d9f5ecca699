// The rows under the screen on a terminal taller than 25 rows: the host path
// of the file the program points at, so that a user can tell which real file
// an 8.3 name stands for. The rows themselves (a set of host paths with
// marks, laid out by the backends) are the display's: platform/host/display.h.
#ifndef VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
#define VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_

#include <string_view>

#include "platform/host/display.h"

namespace vdx {

// Shows the host path of the file a DOS path names (see DosEntryHostPath)
// as the one row; clears the rows when the path names no existing file or
// directory.
void ShowHostPath(std::string_view dosPath);
// Leaves the rows empty.
void ClearHostPath();

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
