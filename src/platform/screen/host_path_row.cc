#include "platform/screen/host_path_row.h"

#include <cwchar>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/screen/video.h"

namespace vdx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEllipsis = 0x2026;

std::string g_shown;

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

void ShowHostPath(std::string_view dosPath) {
  std::string host;
  if (!DosEntryHostPath(dosPath, host)) host.clear();
  if (host == g_shown) return;
  g_shown = std::move(host);
  VideoChanged();
}

void ClearHostPath() {
  if (g_shown.empty()) return;
  g_shown.clear();
  VideoChanged();
}

const std::string& HostPathShown() { return g_shown; }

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

}  // namespace vdx
