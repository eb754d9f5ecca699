// The virtual text screen, cell by cell, over the display's video memory.
#include "platform/screen/video.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vdx {
namespace {

bool OnScreen(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

// Two bytes a cell: row 3, column 11 gives (3 * 80 + 11) * 2 = 502. There is no range check, so
// callers test or clip the position first.
int Offset(int row, int col) { return (row * kScreenCols + col) * 2; }

// The cells [col, col + len) of a row that lie on the screen; empty when the
// row is off the screen.
void ClipSpan(int row, int& col, int& len) {
  if (row < 0 || row >= kScreenRows) {
    len = 0;
    return;
  }
  // The end is worked out before the column is raised to 0, so cells left of the screen use up
  // length: column -2 with length 4 leaves cells 0 and 1. A column past the right edge gives a
  // negative difference, which becomes 0 below.
  int end = std::min(kScreenCols, col + std::max(len, 0));
  col = std::max(col, 0);
  len = std::max(end - col, 0);
}

}  // namespace

void VideoPutCell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(row, col)) return;
  std::uint8_t* cell = VideoMemory() + Offset(row, col);
  cell[0] = ch;
  cell[1] = attr;
  VideoChanged();
}

std::uint8_t VideoCharAt(int row, int col) {
  VideoFlush();
  // A result of 0 can also be a real cell holding 0.
  return OnScreen(row, col) ? VideoMemory()[Offset(row, col)] : 0;
}

std::uint8_t VideoAttrAt(int row, int col) {
  VideoFlush();
  return OnScreen(row, col) ? VideoMemory()[Offset(row, col) + 1] : 0;
}

void VideoClear(std::uint8_t attr) {
  std::uint8_t* video = VideoMemory();
  for (int i = 0; i < kVideoBytes; i += 2) {
    video[i] = ' ';
    video[i + 1] = attr;
  }
  VideoChanged();
}

std::string VideoRowText(int row, int col, int len) {
  VideoFlush();
  ClipSpan(row, col, len);
  const std::uint8_t* video = VideoMemory();
  std::string text;
  // A code page 437 character takes at most three bytes in UTF-8.
  text.reserve(len * 3);
  for (int c = col; c < col + len; ++c) AppendUtf8(text, Cp437ToUnicode(video[Offset(row, c)]));
  return text;
}

std::string VideoRowAttrs(int row, int col, int len) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  VideoFlush();
  ClipSpan(row, col, len);
  const std::uint8_t* video = VideoMemory();
  std::string hex;
  hex.reserve(len * 2);
  for (int c = col; c < col + len; ++c) {
    std::uint8_t attr = video[Offset(row, c) + 1];
    hex += kHex[attr >> 4];
    hex += kHex[attr & 0x0F];
  }
  return hex;
}

}  // namespace vdx
