// The display. One static image of 4000 bytes for the whole program, and a
// change mark that tells the backend that it needs drawing; the host path row
// beside it; and the calls through which the screen side reaches the active
// backend.
#include "platform/host/display.h"

#include <algorithm>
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

struct Shown {
  HostRowSet set;
  std::string path;  // of the highlighted row
};
Shown g_shown;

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

std::vector<Glyph> GlyphsOf(std::string_view text, int& total) {
  std::vector<Glyph> glyphs;
  total = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch = kReplacement;
    if (!DecodeUtf8(text, at, ch)) ch = kReplacement;
    glyphs.push_back(GlyphOf(ch));
    total += glyphs.back().width;
  }
  return glyphs;
}

// The longest start of `text` that fits in `width` columns.
std::string FitStart(std::string_view text, int width) {
  int total = 0;
  std::string out;
  for (const Glyph& g : GlyphsOf(text, total)) {
    if (g.width > width) break;
    width -= g.width;
    AppendUtf8(out, g.ch);
  }
  return out;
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

static bool SameRows(const HostRowSet& a, const HostRowSet& b) {
  if (a.notGiven != b.notGiven || a.rows.size() != b.rows.size()) return false;
  if (static_cast<bool>(a.moreText) != static_cast<bool>(b.moreText)) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const HostRow& x = a.rows[i];
    const HostRow& y = b.rows[i];
    if (x.lead != y.lead || x.hostPath != y.hostPath || x.tail != y.tail ||
        x.highlighted != y.highlighted) {
      return false;
    }
  }
  return true;
}

void ShowHostRows(HostRowSet set) {
  // A set that lays out like the one shown needs no drawing: the bar moving
  // within one group gives the same rows but for the highlight.
  if (SameRows(set, g_shown.set) && !set.moreText) return;
  std::string path;
  if (!set.rows.empty()) {
    auto it = std::find_if(set.rows.begin(), set.rows.end(),
                           [](const HostRow& row) { return row.highlighted; });
    path = (it != set.rows.end() ? *it : set.rows.front()).hostPath;
  }
  g_shown.set = std::move(set);
  g_shown.path = std::move(path);
  VideoChanged();
}

const std::string& HostPathShown() { return g_shown.path; }

std::vector<HostRowLine> LayOutHostRows(int count, int width) {
  std::vector<HostRowLine> lines(static_cast<std::size_t>(std::max(count, 0)));
  const HostRowSet& set = g_shown.set;
  const std::vector<HostRow>& rows = set.rows;
  if (lines.empty() || rows.empty()) return lines;
  const std::uint64_t total = rows.size() + set.notGiven;
  std::size_t shown = lines.size();
  std::size_t first = 0;
  std::size_t highlighted = 0;
  while (highlighted < rows.size() && !rows[highlighted].highlighted) ++highlighted;
  if (highlighted == rows.size()) highlighted = 0;
  if (total > lines.size()) {
    // One row says how many are left out, unless there is no room for more
    // than the row that matters most.
    shown = lines.size() > 1 ? lines.size() - 1 : 1;
    if (lines.size() == 1) first = highlighted;
    if (highlighted >= first + shown) first = highlighted + 1 - shown;
  }
  shown = std::min(shown, rows.size() - first);
  for (std::size_t i = 0; i < shown; ++i) {
    lines[i].text = HostRowText(rows[first + i], width);
    lines[i].highlighted = rows[first + i].highlighted;
  }
  if (total > shown && shown < lines.size() && set.moreText) {
    lines[shown].text = FitStart(set.moreText(total - shown), width);
  }
  return lines;
}

std::string HostPathRowText(std::string_view hostPath, int width) {
  int total = 0;
  const std::vector<Glyph> glyphs = GlyphsOf(hostPath, total);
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

std::string HostRowText(const HostRow& row, int width) {
  int leadWidth = 0, tailWidth = 0;
  GlyphsOf(row.lead, leadWidth);
  GlyphsOf(row.tail, tailWidth);
  const int room = width - leadWidth - tailWidth;
  if (room < 1) return FitStart(row.lead + HostPathRowText(row.hostPath, width) + row.tail, width);
  return FitStart(row.lead, leadWidth) + HostPathRowText(row.hostPath, room) +
         FitStart(row.tail, tailWidth);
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
