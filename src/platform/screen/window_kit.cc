// The text-window kit. Each window keeps its own cells; the screen is the
// composition of the shown windows, bottom first, over a background of
// blanks in attribute 0x07.
//
// Writes go to the window's cells and straight through to the video memory
// where the cell is visible and no higher window covers it: the status line
// is rewritten for every file of a scan, so a write costs only its own cells.
// A rectangle is composed again from all windows only when the stacking or a
// window's visible part changes (hide, move, new view or border); a window
// shown on top, or scrolled, is simply drawn over what is there.
#include "platform/screen/window_kit.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/display.h"
#include "platform/host/string_printf.h"
#include "platform/screen/host_path_row.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"

namespace vdx {
namespace {

constexpr int kColourCount = 64;
constexpr std::uint8_t kBackgroundAttr = 0x07;
// Generous bounds that keep sizes and positions far from int overflow; the
// program's largest window is the 293-row help text.
constexpr int kMaxWindowRows = 10000;
constexpr int kMaxWindowCols = 1000;
constexpr int kMaxPosition = 10000;

// Horizontal, vertical, corners top-left, top-right, bottom-right,
// bottom-left, tees down, left, up, right, cross.
constexpr std::uint8_t kBorderChars[4][11] = {
    {},
    {0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0, 0xC2, 0xB4, 0xC1, 0xC3, 0xC5},
    {0xCD, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8, 0xCB, 0xB9, 0xCA, 0xCC, 0xCE},
    {0xCD, 0xB3, 0xD5, 0xB8, 0xBE, 0xD4, 0xD1, 0xB5, 0xCF, 0xC6, 0xD8},
};
enum BorderPiece { kHorizontal, kVertical, kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Screen rectangle, bottom and right exclusive.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  bool Empty() const { return top >= bottom || left >= right; }
  bool Contains(int row, int col) const {
    return row >= top && row < bottom && col >= left && col < right;
  }
};

Rect Intersect(const Rect& a, const Rect& b) {
  return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
          std::min(a.right, b.right)};
}

Rect Bounding(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
          std::max(a.right, b.right)};
}

constexpr Rect kScreenRect{0, 0, kScreenRows, kScreenCols};

struct Title {
  int place = 0;
  std::uint8_t attr = kBackgroundAttr;
  std::string text;  // empty: no title
};

struct Window {
  bool inUse = false;
  int rows = 0;
  int cols = 0;
  int colour = 0;                   // default colour index
  std::vector<std::uint8_t> cells;  // rows x cols cells, two bytes each
  int viewRows = 0;
  int viewCols = 0;
  int originRow = 0;
  int originCol = 0;
  int screenRow = 0;
  int screenCol = 0;
  int borderSet = kBorderNone;
  std::uint8_t borderAttr = kBackgroundAttr;
  Title titles[2];  // top, bottom; drawn only over a border

  std::uint8_t* Cell(int row, int col) { return &cells[(row * cols + col) * 2]; }
  const std::uint8_t* Cell(int row, int col) const { return &cells[(row * cols + col) * 2]; }

  Rect Visible() const {
    return {screenRow, screenCol, screenRow + viewRows, screenCol + viewCols};
  }
  // What the window covers on the screen, border included.
  Rect Outer() const {
    Rect r = Visible();
    if (borderSet != kBorderNone) {
      --r.top;
      --r.left;
      ++r.bottom;
      ++r.right;
    }
    return r;
  }
};

struct Kit {
  bool up = false;
  std::array<std::uint8_t, kColourCount + 1> colourMap{};  // by index 1-64
  std::array<Window, kMaxWindows + 1> windows;             // by handle 1-10
  std::vector<int> stack;                                  // shown handles, bottom first
};

Kit g_kit;

void ResetKit() {
  g_kit.colourMap.fill(kBackgroundAttr);
  for (Window& w : g_kit.windows) w = Window();
  g_kit.stack.clear();
}

bool ValidColourIndex(int index) { return index >= 1 && index <= kColourCount; }

// The attribute a colour argument stands for; false for a colour outside
// 1-64 that is not -1.
bool ResolveColour(const Window& w, int colour, std::uint8_t& attr) {
  if (colour == kDefaultColour) colour = w.colour;
  if (!ValidColourIndex(colour)) return false;
  attr = g_kit.colourMap[colour];
  return true;
}

// The window of a handle, or null with `error` set.
Window* Lookup(int handle, int& error) {
  if (!g_kit.up) {
    error = kKitNotReady;
    return nullptr;
  }
  if (handle < 1 || handle > kMaxWindows || !g_kit.windows[handle].inUse) {
    error = kKitBadHandle;
    return nullptr;
  }
  error = 0;
  return &g_kit.windows[handle];
}

// Position of a handle in the stack, -1 when hidden.
int StackLevel(int handle) {
  auto it = std::find(g_kit.stack.begin(), g_kit.stack.end(), handle);
  return it == g_kit.stack.end() ? -1 : static_cast<int>(it - g_kit.stack.begin());
}

void PutScreenCell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  std::uint8_t* cell = VideoMemory() + (row * kScreenCols + col) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

// The border character at a cell of the outer rectangle's edge.
std::uint8_t BorderChar(const Window& w, const Rect& outer, int row, int col) {
  const std::uint8_t* set = kBorderChars[w.borderSet];
  bool top = row == outer.top;
  bool bottom = row == outer.bottom - 1;
  bool left = col == outer.left;
  bool right = col == outer.right - 1;
  if (top && left) return set[kTopLeft];
  if (top && right) return set[kTopRight];
  if (bottom && right) return set[kBottomRight];
  if (bottom && left) return set[kBottomLeft];
  if (top || bottom) return set[kHorizontal];
  return set[kVertical];
}

int TitleStart(const Window& w, const Title& title) {
  if (title.place != kTitleCentred) return title.place;
  return std::max(0, (w.viewCols - static_cast<int>(title.text.size())) / 2);
}

// Draws the part of a window (border, titles, visible cells) that lies in
// `clip`, over whatever the video memory holds there.
void DrawWindow(const Window& w, Rect clip) {
  clip = Intersect(clip, kScreenRect);
  Rect outer = Intersect(w.Outer(), clip);
  if (outer.Empty()) return;

  Rect visible = Intersect(w.Visible(), clip);
  for (int row = visible.top; row < visible.bottom; ++row) {
    int bufRow = w.originRow + row - w.screenRow;
    for (int col = visible.left; col < visible.right; ++col) {
      const std::uint8_t* cell = w.Cell(bufRow, w.originCol + col - w.screenCol);
      PutScreenCell(row, col, cell[0], cell[1]);
    }
  }
  if (w.borderSet == kBorderNone) return;

  Rect full = w.Outer();
  for (int row = outer.top; row < outer.bottom; ++row) {
    bool edgeRow = row == full.top || row == full.bottom - 1;
    for (int col = outer.left; col < outer.right; ++col) {
      if (edgeRow || col == full.left || col == full.right - 1) {
        PutScreenCell(row, col, BorderChar(w, full, row, col), w.borderAttr);
      }
    }
  }
  // A title lies on the border between the corners and is cut off at them.
  for (int side = 0; side < 2; ++side) {
    const Title& title = w.titles[side];
    int row = side == 0 ? full.top : full.bottom - 1;
    if (title.text.empty() || row < outer.top || row >= outer.bottom) continue;
    int start = w.screenCol + TitleStart(w, title);
    for (std::size_t i = 0; i < title.text.size(); ++i) {
      int col = start + static_cast<int>(i);
      if (col >= w.screenCol + w.viewCols) break;
      if (col >= outer.left && col < outer.right) {
        PutScreenCell(row, col, static_cast<std::uint8_t>(title.text[i]), title.attr);
      }
    }
  }
}

// Composes a screen rectangle again from the background and every shown
// window.
void Recompose(Rect area) {
  area = Intersect(area, kScreenRect);
  if (area.Empty()) return;
  for (int row = area.top; row < area.bottom; ++row) {
    for (int col = area.left; col < area.right; ++col)
      PutScreenCell(row, col, ' ', kBackgroundAttr);
  }
  for (int handle : g_kit.stack) DrawWindow(g_kit.windows[handle], area);
  VideoChanged();
}

// Copies cells [c0, c1) of a buffer row to the screen where they are visible
// and not covered by a higher window.
void ShowSpan(int handle, const Window& w, int bufRow, int c0, int c1) {
  int level = StackLevel(handle);
  if (level < 0) return;
  if (bufRow < w.originRow || bufRow >= w.originRow + w.viewRows) return;
  int row = w.screenRow + bufRow - w.originRow;
  if (row < 0 || row >= kScreenRows) return;
  int toScreen = w.screenCol - w.originCol;
  int first = std::max(toScreen + std::max(c0, w.originCol), 0);
  int last = std::min(toScreen + std::min(c1, w.originCol + w.viewCols), kScreenCols);
  if (first >= last) return;

  std::array<Rect, kMaxWindows> covers;
  int coverCount = 0;
  for (std::size_t i = level + 1; i < g_kit.stack.size(); ++i) {
    Rect outer = g_kit.windows[g_kit.stack[i]].Outer();
    if (row >= outer.top && row < outer.bottom && outer.left < last && outer.right > first) {
      covers[coverCount++] = outer;
    }
  }
  for (int col = first; col < last; ++col) {
    bool covered = false;
    for (int i = 0; i < coverCount && !covered; ++i) covered = covers[i].Contains(row, col);
    if (covered) continue;
    const std::uint8_t* cell = w.Cell(bufRow, w.originCol + col - w.screenCol);
    PutScreenCell(row, col, cell[0], cell[1]);
  }
  VideoChanged();
}

void ShowViewport(int handle, const Window& w) {
  for (int r = 0; r < w.viewRows; ++r) {
    ShowSpan(handle, w, w.originRow + r, w.originCol, w.originCol + w.viewCols);
  }
}

void BlankRows(Window& w, int first, int count, std::uint8_t attr) {
  for (int row = first; row < first + count; ++row) {
    for (int col = 0; col < w.cols; ++col) {
      std::uint8_t* cell = w.Cell(row, col);
      cell[0] = ' ';
      cell[1] = attr;
    }
  }
}

// Applies a change that may alter what a window covers on the screen: the
// area it covered before and the one it covers after are composed again.
template <typename Change>
void ChangeOutline(int handle, Window& w, Change change) {
  Rect before = w.Outer();
  change();
  if (StackLevel(handle) >= 0) Recompose(Bounding(before, w.Outer()));
}

// Writes cells of one row: `put` changes one cell; characters past the last
// column all land in the last cell.
template <typename Put>
int WriteCells(int handle, int row, int col, int colour, std::string_view text, Put put) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  std::uint8_t attr;
  if (!ResolveColour(*w, colour, attr)) return kKitBadArgument;
  if (row < 0 || row >= w->rows || col < 0 || col >= w->cols) return kKitBadArgument;
  if (text.empty()) return 0;
  std::size_t room = static_cast<std::size_t>(w->cols - col);
  for (std::size_t i = 0; i < text.size(); ++i) {
    int at = i < room ? col + static_cast<int>(i) : w->cols - 1;
    put(w->Cell(row, at), static_cast<std::uint8_t>(text[i]), attr);
  }
  ShowSpan(handle, *w, row, col, col + static_cast<int>(std::min(text.size(), room)));
  return 0;
}

}  // namespace

void KitForget() {
  ResetKit();
  g_kit.up = false;
}

void ResetScreenState() {
  SetVideoFlushHook(nullptr);
  KitForget();
  ClearHostPath();
  ConsoleReset();
  VideoClear(kBackgroundAttr);
}

int KitSetup(int /*adapter*/, int /*mode*/, int /*windows*/, int /*retrace*/) {
  if (!g_kit.up && !OpenDisplay()) return kKitNoScreen;
  ResetKit();
  g_kit.up = true;
  VideoClear(kBackgroundAttr);
  ConsoleEnterScreenMode();
  ConsoleSetCursorVisible(false);
  return 0;
}

int KitShutdown() {
  if (!g_kit.up) return kKitNotReady;
  ResetKit();
  g_kit.up = false;
  VideoClear(kBackgroundAttr);
  CloseDisplay();
  ConsoleLeaveScreenMode();
  return 0;
}

int KitSetColor(int index, std::uint8_t attribute) {
  if (!g_kit.up) return kKitNotReady;
  if (!ValidColourIndex(index)) return kKitBadArgument;
  g_kit.colourMap[index] = attribute;
  return 0;
}

std::uint8_t KitColourAttribute(int index) {
  return ValidColourIndex(index) ? g_kit.colourMap[index] : kBackgroundAttr;
}

bool KitIsUp() { return g_kit.up; }

bool WinIsShown(int handle) {
  int error;
  return Lookup(handle, error) && StackLevel(handle) >= 0;
}

int WinCreate(int rows, int cols, int colour, int /*flags*/) {
  if (!g_kit.up) return kKitNotReady;
  if (rows < 1 || rows > kMaxWindowRows || cols < 1 || cols > kMaxWindowCols ||
      !ValidColourIndex(colour)) {
    return kKitBadArgument;
  }
  for (int handle = 1; handle <= kMaxWindows; ++handle) {
    Window& w = g_kit.windows[handle];
    if (w.inUse) continue;
    w = Window();
    w.inUse = true;
    w.rows = rows;
    w.cols = cols;
    w.colour = colour;
    w.cells.resize(static_cast<std::size_t>(rows) * cols * 2);
    BlankRows(w, 0, rows, g_kit.colourMap[colour]);
    w.viewRows = std::min(rows, kScreenRows);
    w.viewCols = std::min(cols, kScreenCols);
    return handle;
  }
  return kKitNoRoom;
}

int WinPlace(int handle, int row, int col) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  if (std::abs(row) > kMaxPosition || std::abs(col) > kMaxPosition) return kKitBadArgument;
  ChangeOutline(handle, *w, [&] {
    w->screenRow = row;
    w->screenCol = col;
  });
  return 0;
}

int WinSetView(int handle, int rows, int cols, int originRow, int originCol) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  if (rows < 1 || cols < 1 || originRow < 0 || originCol < 0 || originRow > w->rows - rows ||
      originCol > w->cols - cols) {
    return kKitBadArgument;
  }
  ChangeOutline(handle, *w, [&] {
    w->viewRows = rows;
    w->viewCols = cols;
    w->originRow = originRow;
    w->originCol = originCol;
  });
  return 0;
}

int WinSetBorder(int handle, int colour, int borderSet) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  std::uint8_t attr;
  if (!ResolveColour(*w, colour, attr) || borderSet < kBorderNone ||
      borderSet > kBorderDoubleHorizontal) {
    return kKitBadArgument;
  }
  ChangeOutline(handle, *w, [&] {
    w->borderSet = borderSet;
    w->borderAttr = attr;
  });
  return 0;
}

int WinSetTitle(int handle, int side, int place, int colour, std::string_view text) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  std::uint8_t attr;
  if (!ResolveColour(*w, colour, attr) || (side != kTitleTop && side != kTitleBottom) ||
      (place < 0 && place != kTitleCentred) || place > kMaxPosition) {
    return kKitBadArgument;
  }
  ChangeOutline(handle, *w, [&] {
    Title& title = w->titles[side == kTitleTop ? 0 : 1];
    title.place = place;
    title.attr = attr;
    title.text.assign(text);
  });
  return 0;
}

int WinShow(int handle, int show, int /*flags*/) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  if (show != 0 && show != 1) return kKitBadArgument;
  int level = StackLevel(handle);
  if (level >= 0) g_kit.stack.erase(g_kit.stack.begin() + level);
  if (show == 1) {
    // On top nothing covers it: drawing it over the screen is the composition.
    g_kit.stack.push_back(handle);
    DrawWindow(*w, w->Outer());
    VideoChanged();
  } else if (level >= 0) {
    Recompose(w->Outer());
  }
  return 0;
}

int WinClear(int handle) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  BlankRows(*w, 0, w->rows, g_kit.colourMap[w->colour]);
  ShowViewport(handle, *w);
  return 0;
}

int WinPuts(int handle, int row, int col, int colour, std::string_view text) {
  return WriteCells(handle, row, col, colour, text,
                    [](std::uint8_t* cell, std::uint8_t ch, std::uint8_t attr) {
                      cell[0] = ch;
                      cell[1] = attr;
                    });
}

int WinPrintf(int handle, int row, int col, int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = true;
  const std::string text = StringVPrintf(format, args, &ok);
  va_end(args);
  if (!ok) return kKitBadArgument;
  return WinPuts(handle, row, col, colour, text);
}

int WinPutc(int handle, int row, int col, int colour, std::uint8_t ch) {
  char text = static_cast<char>(ch);
  return WinPuts(handle, row, col, colour, std::string_view(&text, 1));
}

int WinRecolor(int handle, int row, int col, int colour, std::string_view text) {
  return WriteCells(handle, row, col, colour, text,
                    [](std::uint8_t* cell, std::uint8_t, std::uint8_t attr) { cell[1] = attr; });
}

int WinScrollTo(int handle, int row, int col) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  if (row < 0 || col < 0 || row > w->rows - w->viewRows || col > w->cols - w->viewCols) {
    return kKitBadArgument;
  }
  w->originRow = row;
  w->originCol = col;
  ShowViewport(handle, *w);
  return 0;
}

namespace {

// Moves the buffer's rows up or down by `lines`; blank rows in the default
// colour come in at the other end.
int ScrollRows(int handle, int lines, bool up) {
  int error;
  Window* w = Lookup(handle, error);
  if (!w) return error;
  if (lines < 0) return kKitBadArgument;
  lines = std::min(lines, w->rows);
  if (lines == 0) return 0;
  const std::size_t shift = static_cast<std::size_t>(w->cols) * 2 * lines;
  if (up) {
    std::copy(w->cells.begin() + shift, w->cells.end(), w->cells.begin());
    BlankRows(*w, w->rows - lines, lines, g_kit.colourMap[w->colour]);
  } else {
    std::copy_backward(w->cells.begin(), w->cells.end() - shift, w->cells.end());
    BlankRows(*w, 0, lines, g_kit.colourMap[w->colour]);
  }
  ShowViewport(handle, *w);
  return 0;
}

}  // namespace

int WinScrollUp(int handle, int lines) { return ScrollRows(handle, lines, true); }

int WinScrollDown(int handle, int lines) { return ScrollRows(handle, lines, false); }

int CursorOn() {
  if (!g_kit.up) return kKitNotReady;
  ConsoleSetCursorVisible(true);
  return 0;
}

int CursorOff() {
  if (!g_kit.up) return kKitNotReady;
  ConsoleSetCursorVisible(false);
  return 0;
}

}  // namespace vdx
