// The text console: positioned, coloured text output.
//
// While the window kit is up, console output goes into the video memory,
// inside the console window (1-based columns and rows; initially the whole
// screen), in the current text attribute, moving the cursor; text wraps at the
// window's right edge and scrolls at its bottom. Before the kit is set up and
// after it is shut down, console output goes to standard output: colours
// become terminal colour sequences only when standard output is a terminal,
// cursor moves to the right or down become blanks and line ends, and clearing
// the screen clears the terminal (nothing when standard output is not one).
#ifndef VDX_PLATFORM_SCREEN_CONSOLE_H_
#define VDX_PLATFORM_SCREEN_CONSOLE_H_

#include <cstdint>
#include <string_view>

namespace vdx {

// Console window, in screen columns 1-80 and rows 1-25. Invalid rectangles
// are ignored. The cursor goes to the window's top-left corner.
void ConWindow(int left, int top, int right, int bottom);
// Cursor position, relative to the console window, 1-based. A position outside
// the window is ignored.
void ConGotoXY(int x, int y);
int ConWhereX();
int ConWhereY();

void ConTextAttr(std::uint8_t attribute);
std::uint8_t ConGetTextAttr();
void ConTextColor(int foreground);       // 0-15, keeps the background
void ConTextBackground(int background);  // 0-7, keeps the foreground

// Clears the console window in the current attribute; cursor to 1,1.
void ConClrScr();
// Writes text at the cursor. '\n' moves to the next line and keeps the
// column, as a PC's BIOS teletype output does (write "\r\n" for a new line
// at column 1), '\r' to column 1, '\a' rings the bell, other bytes are code page 437 characters.
void ConPuts(std::string_view text);
void ConPutch(std::uint8_t ch);
int ConPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies the cells of the screen rectangle (1-based, inclusive) to `dest`,
// two bytes a cell, row by row, after VideoFlush(). Returns false for an
// invalid rectangle.
bool ConGetText(int left, int top, int right, int bottom, std::uint8_t* dest);
// Puts cells saved by ConGetText (or any image of the same layout) back.
bool ConPutText(int left, int top, int right, int bottom, const std::uint8_t* src);

// Writes plain bytes to standard output (before or after the kit), without any
// translation. Used for messages and the usage screen.
void StdoutWrite(std::string_view text);
// True when standard output is a terminal.
bool StdoutIsTerminal();

// ---- BIOS cursor shape (interrupt 10h, AH=01h and 03h) ----
// Cursor shape as start and end scan lines; start 0x20 hides the cursor. Its
// visibility is the console's own, which the window kit's CursorOn and
// CursorOff change too.
std::uint16_t BiosGetCursorShape();
void BiosSetCursorShape(std::uint16_t startEnd);

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_CONSOLE_H_
