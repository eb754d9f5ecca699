// The text console. While the window kit is up it writes cells into the video
// memory inside its window, like the PC's direct-video console. Before and
// after, it writes to standard output and keeps track of where on a 25-row
// screen that output stands, so that positioned output (the exit banner, the
// usage screen) still lands in the right place on a terminal and reads as
// plain lines in a file or a pipe.
//
// On a terminal, colours are sent as SGR sequences just before the next text
// that shows them. Cursor moves to the right and down are written as blanks and
// line ends in the terminal's default colours, so that a coloured banner does
// not paint the gap in front of it, nor the lines after it.
#include "platform/screen/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/display.h"
#include "platform/host/string_printf.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"

namespace vdx {
namespace {

// The PC's colour numbers (black, blue, green, cyan, red, magenta, brown,
// grey) in ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Light grey on black, the PC's normal text, stands for the terminal's own
// default colours: a terminal set up dark-on-light stays so for plain text.
constexpr std::uint8_t kPlainAttr = 0x07;
constexpr std::uint16_t kCursorHidden = 0x2000;  // bit 5 of the start line

struct Console {
  bool screenMode = false;
  // Window in screen columns and rows, 1-based, inclusive.
  int left = 1;
  int top = 1;
  int right = kScreenCols;
  int bottom = kScreenRows;
  // Screen mode: the cursor, relative to the window, 1-based.
  int x = 1;
  int y = 1;
  std::uint8_t attr = kPlainAttr;
  bool cursorVisible = true;

  // Standard-output mode: where the output stands on the screen (1-based,
  // absolute) and which colours the terminal shows now.
  int outRow = 1;
  int outCol = 1;
  std::uint8_t shownAttr = kPlainAttr;
  int forceTerminal = -1;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Console g_con;
// Start and end scan lines of the cursor, as the BIOS service last set them.
std::uint16_t g_cursorLines = 0x0607;

bool Terminal() {
  if (g_con.forceTerminal >= 0) return g_con.forceTerminal == 1;
  return HostStdoutIsTerminal();
}

// ---- Screen mode ----------------------------------------------------------

void UpdateCursor() {
  if (g_con.screenMode && g_con.cursorVisible) {
    SetDisplayCursor(true, g_con.top - 1 + g_con.y - 1, g_con.left - 1 + g_con.x - 1);
  }
}

void ScrollWindowUp() {
  std::uint8_t* video = VideoMemory();
  int width = g_con.Width() * 2;
  for (int row = g_con.top - 1; row < g_con.bottom - 1; ++row) {
    std::memmove(video + (row * kScreenCols + g_con.left - 1) * 2,
                 video + ((row + 1) * kScreenCols + g_con.left - 1) * 2, width);
  }
  for (int col = g_con.left - 1; col < g_con.right; ++col) {
    VideoPutCell(g_con.bottom - 1, col, ' ', g_con.attr);
  }
  VideoChanged();
}

void NextScreenLine() {
  if (++g_con.y > g_con.Height()) {
    ScrollWindowUp();
    g_con.y = g_con.Height();
  }
}

void ScreenPuts(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\n':
        NextScreenLine();
        break;
      case '\r':
        g_con.x = 1;
        break;
      case '\a':
        RingBell();
        break;
      default:
        VideoPutCell(g_con.top - 1 + g_con.y - 1, g_con.left - 1 + g_con.x - 1,
                     static_cast<std::uint8_t>(c), g_con.attr);
        if (++g_con.x > g_con.Width()) {
          g_con.x = 1;
          NextScreenLine();
        }
    }
  }
  UpdateCursor();
}

void ScreenClear() {
  for (int row = g_con.top - 1; row < g_con.bottom; ++row) {
    for (int col = g_con.left - 1; col < g_con.right; ++col)
      VideoPutCell(row, col, ' ', g_con.attr);
  }
  g_con.x = 1;
  g_con.y = 1;
  UpdateCursor();
}

// ---- Standard-output mode -------------------------------------------------

void AppendSgr(std::string& out, std::uint8_t attr) {
  if (attr == kPlainAttr) {
    out += "\x1b[0m";
    return;
  }
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  out += std::to_string((attr & 0x08 ? 90 : 30) + kAnsiColour[fg]);
  out += ';';
  out += std::to_string(40 + kAnsiColour[bg]);
  out += 'm';
}

// Before text: the terminal takes the current attribute.
void ShowColours(std::string& out) {
  if (g_con.shownAttr != g_con.attr && Terminal()) {
    AppendSgr(out, g_con.attr);
    g_con.shownAttr = g_con.attr;
    // The exit puts the terminal's own colours back.
    SetStdoutFinisher(ConsoleFinishOutput);
  }
}

// Before blanks and line ends that only move the cursor.
void PlainColours(std::string& out) {
  if (g_con.shownAttr != kPlainAttr && Terminal()) {
    AppendSgr(out, kPlainAttr);
    g_con.shownAttr = kPlainAttr;
  }
}

void LineEnd(std::string& out) {
  out += '\n';
  g_con.outRow = std::min(g_con.outRow + 1, kScreenRows);
  g_con.outCol = 1;
}

void Blanks(std::string& out, int count) {
  if (count <= 0) return;
  out.append(count, ' ');
  g_con.outCol += count;
}

// Appends what takes the output from where it stands to (row, col).
void MoveOutput(std::string& out, int row, int col) {
  if (row == g_con.outRow && col == g_con.outCol) return;
  if (row > g_con.outRow || (row == g_con.outRow && col > g_con.outCol)) {
    PlainColours(out);
    while (g_con.outRow < row) LineEnd(out);
    Blanks(out, col - g_con.outCol);
  } else if (Terminal()) {
    if (row < g_con.outRow) out += "\x1b[" + std::to_string(g_con.outRow - row) + "A";
    if (col < g_con.outCol) out += "\x1b[" + std::to_string(g_con.outCol - col) + "D";
    if (col > g_con.outCol) out += "\x1b[" + std::to_string(col - g_con.outCol) + "C";
  } else {
    // A file or a pipe cannot go back: carry on from the start of a new line
    // as if it were that row.
    if (g_con.outCol > 1) out += '\n';
    g_con.outCol = 1;
    Blanks(out, col - 1);
  }
  g_con.outRow = row;
  g_con.outCol = col;
}

void WriteOut(const std::string& out) {
  if (!out.empty()) HostWriteStdout(out);
}

void StdoutPuts(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n':
        PlainColours(out);
        LineEnd(out);
        break;
      case '\r':
        out += '\r';
        g_con.outCol = 1;
        break;
      case '\a':
        WriteOut(out);
        out.clear();
        RingBell();
        break;
      default:
        ShowColours(out);
        AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
        ++g_con.outCol;
    }
  }
  WriteOut(out);
}

void StdoutClear() {
  std::string out;
  if (Terminal()) {
    // Cleared in the current colours, as the PC clears its screen.
    ShowColours(out);
    out += "\x1b[H\x1b[2J";
  } else if (g_con.outCol > 1) {
    out += '\n';
  }
  g_con.outRow = 1;
  g_con.outCol = 1;
  MoveOutput(out, g_con.top, g_con.left);
  WriteOut(out);
}

// Follows raw bytes written to standard output, so that later positioned
// output knows where it stands.
void TrackRawOutput(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      g_con.outRow = std::min(g_con.outRow + 1, kScreenRows);
      g_con.outCol = 1;
    } else if (c == '\r') {
      g_con.outCol = 1;
    } else if (c == '\t') {
      g_con.outCol = (g_con.outCol - 1) / 8 * 8 + 9;
    } else if ((byte & 0xC0) != 0x80) {  // UTF-8 continuation bytes take no column
      ++g_con.outCol;
    }
  }
}

bool ValidScreenRect(int left, int top, int right, int bottom) {
  return left >= 1 && left <= right && right <= kScreenCols && top >= 1 && top <= bottom &&
         bottom <= kScreenRows;
}

}  // namespace

void ConsoleReset() { g_con = Console(); }

void ConsoleEnterScreenMode() {
  g_con.screenMode = true;
  g_con.left = 1;
  g_con.top = 1;
  g_con.right = kScreenCols;
  g_con.bottom = kScreenRows;
  g_con.x = 1;
  g_con.y = 1;
  g_con.shownAttr = kPlainAttr;
}

void ConsoleLeaveScreenMode() {
  g_con.screenMode = false;
  g_con.left = 1;
  g_con.top = 1;
  g_con.right = kScreenCols;
  g_con.bottom = kScreenRows;
  // The backend shows the cursor again when it gives the display back.
  g_con.cursorVisible = true;
  g_con.shownAttr = kPlainAttr;
}

bool ConsoleInScreenMode() { return g_con.screenMode; }

void ConsoleSetCursorVisible(bool visible) {
  g_con.cursorVisible = visible;
  if (g_con.screenMode) {
    int row, col;
    ConsoleCursorScreenPosition(row, col);
    SetDisplayCursor(visible, row, col);
  }
}

bool ConsoleCursorVisible() { return g_con.cursorVisible; }

void ConsoleCursorScreenPosition(int& row, int& col) {
  if (g_con.screenMode) {
    row = g_con.top - 1 + g_con.y - 1;
    col = g_con.left - 1 + g_con.x - 1;
  } else {
    row = g_con.outRow - 1;
    col = std::min(g_con.outCol, kScreenCols) - 1;
  }
}

void ConsoleFinishOutput() {
  if (g_con.screenMode) return;
  std::string out;
  PlainColours(out);
  WriteOut(out);
}

void ConsoleForceStdoutTerminal(int terminal) { g_con.forceTerminal = terminal; }

void ConWindow(int left, int top, int right, int bottom) {
  if (!ValidScreenRect(left, top, right, bottom)) return;
  g_con.left = left;
  g_con.top = top;
  g_con.right = right;
  g_con.bottom = bottom;
  ConGotoXY(1, 1);
}

void ConGotoXY(int x, int y) {
  if (x < 1 || x > g_con.Width() || y < 1 || y > g_con.Height()) return;
  if (g_con.screenMode) {
    g_con.x = x;
    g_con.y = y;
    UpdateCursor();
    return;
  }
  std::string out;
  MoveOutput(out, g_con.top + y - 1, g_con.left + x - 1);
  WriteOut(out);
}

int ConWhereX() { return g_con.screenMode ? g_con.x : g_con.outCol - g_con.left + 1; }

int ConWhereY() { return g_con.screenMode ? g_con.y : g_con.outRow - g_con.top + 1; }

void ConTextAttr(std::uint8_t attribute) { g_con.attr = attribute; }

std::uint8_t ConGetTextAttr() { return g_con.attr; }

void ConTextColor(int foreground) {
  g_con.attr = static_cast<std::uint8_t>((g_con.attr & 0xF0) | (foreground & 0x0F));
}

void ConTextBackground(int background) {
  g_con.attr = static_cast<std::uint8_t>((g_con.attr & 0x8F) | ((background & 0x07) << 4));
}

void ConClrScr() {
  if (g_con.screenMode) {
    ScreenClear();
  } else {
    StdoutClear();
  }
}

void ConPuts(std::string_view text) {
  if (g_con.screenMode) {
    ScreenPuts(text);
  } else {
    StdoutPuts(text);
  }
}

void ConPutch(std::uint8_t ch) {
  char c = static_cast<char>(ch);
  ConPuts(std::string_view(&c, 1));
}

int ConPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = true;
  const std::string text = StringVPrintf(format, args, &ok);
  va_end(args);
  if (!ok) return -1;
  ConPuts(text);
  return static_cast<int>(text.size());
}

bool ConGetText(int left, int top, int right, int bottom, std::uint8_t* dest) {
  if (!dest || !ValidScreenRect(left, top, right, bottom)) return false;
  VideoFlush();  // what the program held back belongs to what is saved
  const std::uint8_t* video = VideoMemory();
  int rowBytes = (right - left + 1) * 2;
  for (int row = top - 1; row < bottom; ++row) {
    std::memcpy(dest, video + (row * kScreenCols + left - 1) * 2, rowBytes);
    dest += rowBytes;
  }
  return true;
}

bool ConPutText(int left, int top, int right, int bottom, const std::uint8_t* src) {
  if (!src || !ValidScreenRect(left, top, right, bottom)) return false;
  std::uint8_t* video = VideoMemory();
  int rowBytes = (right - left + 1) * 2;
  for (int row = top - 1; row < bottom; ++row) {
    std::memmove(video + (row * kScreenCols + left - 1) * 2, src, rowBytes);
    src += rowBytes;
  }
  VideoChanged();
  return true;
}

void StdoutWrite(std::string_view text) {
  if (text.empty()) return;
  if (g_con.screenMode) {
    HostWriteStdout(text);
    return;
  }
  // The text shows in the current attribute, like console text.
  std::string out;
  ShowColours(out);
  out.append(text);
  TrackRawOutput(text);
  HostWriteStdout(out);
}

bool StdoutIsTerminal() { return Terminal(); }

std::uint16_t BiosGetCursorShape() {
  const std::uint16_t lines = g_cursorLines & ~kCursorHidden;
  return ConsoleCursorVisible() ? lines : lines | kCursorHidden;
}

void BiosSetCursorShape(std::uint16_t startEnd) {
  g_cursorLines = startEnd;
  ConsoleSetCursorVisible((startEnd & kCursorHidden) == 0);
}

}  // namespace vdx
