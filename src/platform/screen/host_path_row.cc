#include "platform/screen/host_path_row.h"

#include <algorithm>
#include <cwchar>

#include "platform/dos/dos.h"
#include "platform/screen/video.h"

namespace vdx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

struct Shown {
  HostRowSet set;
  std::string path;  // of the highlighted row
};
Shown g_shown;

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

void ShowHostRows(HostRowSet set) {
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

void ShowHostPath(std::string_view dosPath) {
  std::string host;
  if (!DosEntryHostPath(dosPath, host)) host.clear();
  if (g_shown.set.rows.size() == 1 && g_shown.set.notGiven == 0 && host == g_shown.path &&
      g_shown.set.rows[0].lead.empty() && g_shown.set.rows[0].tail.empty()) {
    return;
  }
  HostRowSet set;
  if (!host.empty()) set.rows.push_back(HostRow{"", host, "", false});
  ShowHostRows(std::move(set));
}

void ClearHostPath() {
  if (g_shown.set.rows.empty() && g_shown.set.notGiven == 0) return;
  ShowHostRows(HostRowSet());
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

}  // namespace vdx
