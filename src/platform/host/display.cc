// The display. One static image of 4000 bytes for the whole program, and a
// change mark that tells the backend that it needs drawing; the host path row
// beside it; and the calls through which the screen side reaches the active
// backend.
#include "platform/host/display.h"

#include <array>
#include <atomic>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/code_page.h"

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

std::string g_hostPathShown;

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

struct Glyph {
  char32_t ch;
  int width;  // terminal columns: 0 for a combining mark, 2 for a wide character
};

// Controls (C0, DEL, C1) and anything the terminal cannot show become the
// replacement character.
Glyph GlyphOf(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return {kReplacement, 1};
  const int width = wcwidth(static_cast<wchar_t>(ch));
  if (width < 0) return {kReplacement, 1};
  return {ch, width};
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

const std::string& HostPathShown() { return g_hostPathShown; }

void SetHostPathShown(std::string hostPath) {
  if (hostPath == g_hostPathShown) return;
  g_hostPathShown = std::move(hostPath);
  VideoChanged();
}

std::string HostPathRowText(std::string_view hostPath, int width) {
  std::vector<Glyph> glyphs;
  int total = 0;
  for (std::size_t at = 0; at < hostPath.size();) {
    char32_t ch = kReplacement;
    if (!DecodeUtf8(hostPath, at, ch)) ch = kReplacement;
    glyphs.push_back(GlyphOf(ch));
    total += glyphs.back().width;
  }
  std::size_t first = 0;
  std::string text;
  if (total > width) {
    if (width < 1) return text;
    // The longest end that fits after the ellipsis; a combining mark whose
    // base character is cut off goes with it.
    int room = width - 1;
    first = glyphs.size();
    while (first > 0 && glyphs[first - 1].width <= room) room -= glyphs[--first].width;
    while (first < glyphs.size() && glyphs[first].width == 0) ++first;
    AppendUtf8(text, kEllipsis);
  }
  for (std::size_t i = first; i < glyphs.size(); ++i) AppendUtf8(text, glyphs[i].ch);
  return text;
}

bool OpenDisplay() { return ActiveBackend().OpenScreen(); }

void CloseDisplay() { ActiveBackend().CloseScreen(); }

void SetDisplayCursor(bool visible, int row, int col) {
  ActiveBackend().SetCursor(visible, row, col);
}

void RingBell() { ActiveBackend().Bell(); }

bool HostStdoutIsTerminal() { return ActiveBackend().StdoutIsTerminal(); }

void HostWriteStdout(std::string_view text) { ActiveBackend().WriteStdout(text); }

void PresentIfDue() {
  if (HaveBackend() && VideoDirty()) ActiveBackend().PresentIfDue();
}

}  // namespace vdx
