// The virtual text screen. One static image of 4000 bytes for the whole
// program; the window kit, the console and direct writers all draw into it,
// and a change mark tells the backend that it needs drawing.
#include "platform/screen/video.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/screen/video_internal.h"

namespace vdx {
namespace {

std::array<std::uint8_t, kVideoBytes> MakeBlankScreen() {
  std::array<std::uint8_t, kVideoBytes> cells{};
  for (int i = 0; i < kVideoBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  return cells;
}

std::array<std::uint8_t, kVideoBytes> g_video = MakeBlankScreen();
// The terminal backend may look at the mark from its drawing pace; the mark
// is all that is shared, the cells themselves are only written by the
// program's one thread.
std::atomic<bool> g_dirty{true};
VideoFlushHook g_flushHook = nullptr;
bool g_flushing = false;

bool OnScreen(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

int Offset(int row, int col) { return (row * kScreenCols + col) * 2; }

// The cells [col, col + len) of a row that lie on the screen; empty when the
// row is off the screen.
void ClipSpan(int row, int& col, int& len) {
  if (row < 0 || row >= kScreenRows) {
    len = 0;
    return;
  }
  int end = std::min(kScreenCols, col + std::max(len, 0));
  col = std::max(col, 0);
  len = std::max(end - col, 0);
}

}  // namespace

std::uint8_t* VideoMemory() { return g_video.data(); }

void VideoChanged() { g_dirty.store(true, std::memory_order_release); }

void SetVideoFlushHook(VideoFlushHook hook) { g_flushHook = hook; }

void VideoFlush() {
  if (g_flushHook == nullptr || g_flushing) return;
  g_flushing = true;
  g_flushHook();
  g_flushing = false;
}

bool TakeVideoDirty() { return g_dirty.exchange(false, std::memory_order_acq_rel); }

bool VideoDirty() { return g_dirty.load(std::memory_order_acquire); }

void VideoPutCell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (!OnScreen(row, col)) return;
  int at = Offset(row, col);
  g_video[at] = ch;
  g_video[at + 1] = attr;
  VideoChanged();
}

std::uint8_t VideoCharAt(int row, int col) {
  VideoFlush();
  return OnScreen(row, col) ? g_video[Offset(row, col)] : 0;
}

std::uint8_t VideoAttrAt(int row, int col) {
  VideoFlush();
  return OnScreen(row, col) ? g_video[Offset(row, col) + 1] : 0;
}

void VideoClear(std::uint8_t attr) {
  for (int i = 0; i < kVideoBytes; i += 2) {
    g_video[i] = ' ';
    g_video[i + 1] = attr;
  }
  VideoChanged();
}

std::string VideoRowText(int row, int col, int len) {
  VideoFlush();
  ClipSpan(row, col, len);
  std::string text;
  text.reserve(len * 3);
  for (int c = col; c < col + len; ++c) AppendUtf8(text, Cp437ToUnicode(g_video[Offset(row, c)]));
  return text;
}

std::string VideoRowAttrs(int row, int col, int len) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  VideoFlush();
  ClipSpan(row, col, len);
  std::string hex;
  hex.reserve(len * 2);
  for (int c = col; c < col + len; ++c) {
    std::uint8_t attr = g_video[Offset(row, c) + 1];
    hex += kHex[attr >> 4];
    hex += kHex[attr & 0x0F];
  }
  return hex;
}

}  // namespace vdx
