// The virtual text screen, cell by cell: the video memory of the display
// (platform/host/display.h), which the active backend draws. Everything that
// appears on screen is written there first, through these calls, the window
// kit or the console.
#ifndef VDX_PLATFORM_SCREEN_VIDEO_H_
#define VDX_PLATFORM_SCREEN_VIDEO_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/code_page.h"
#include "platform/host/display.h"

namespace vdx {

// Writes one cell (row and column from 0). Out-of-range positions are ignored.
void VideoPutCell(int row, int col, std::uint8_t ch, std::uint8_t attr);
std::uint8_t VideoCharAt(int row, int col);
std::uint8_t VideoAttrAt(int row, int col);

// Fills the whole screen with blanks of the given attribute.
void VideoClear(std::uint8_t attr);

// The readers below run VideoFlush() first.
// UTF-8 text of `len` cells of one row, starting at `col`.
std::string VideoRowText(int row, int col = 0, int len = kScreenCols);

// Attributes of `len` cells of one row as two hex digits each, e.g. "5F5F70".
std::string VideoRowAttrs(int row, int col = 0, int len = kScreenCols);

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_VIDEO_H_
