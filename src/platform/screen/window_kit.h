// The text-window kit: up to 10 windows drawn into the virtual video memory.
//
// A window is a buffer of rows x cols cells with a default colour, a viewport
// (visible size and origin into the buffer), a screen position (of its top-left
// visible cell) and an optional one-cell border with titles. Shown windows are
// stacked; the last one shown is on top. Hiding a window redraws what lies
// beneath it: the windows below, or blanks where none is.
//
// Colours passed to the kit are logical indices 1 to 64, turned into screen
// attributes by the map that KitSetColor sets (unmapped indices give 0x07);
// -1 stands for the window's default colour. Cells store the attribute the
// colour had when they were written.
//
// All operations return 0 on success or a negative code; a write that starts
// outside the window's cells does nothing.
#ifndef VDX_PLATFORM_SCREEN_WINDOW_KIT_H_
#define VDX_PLATFORM_SCREEN_WINDOW_KIT_H_

#include <cstdint>
#include <string_view>

namespace vdx {

inline constexpr int kMaxWindows = 10;
inline constexpr int kDefaultColour = -1;

// Border sets for WinSetBorder: 11 characters each (horizontal, vertical,
// corners top-left, top-right, bottom-right, bottom-left, four tees, cross).
enum BorderSet : int {
  kBorderNone = 0,
  kBorderSingle = 1,            // ─│┌┐┘└┬┤┴├┼
  kBorderDouble = 2,            // ═║╔╗╝╚╦╣╩╠╬
  kBorderDoubleHorizontal = 3,  // ═│╒╕╛╘╤╡╧╞╪
};

enum TitleSide : int { kTitleTop = 1, kTitleBottom = 2 };
inline constexpr int kTitleCentred = -3;

// Error codes.
inline constexpr int kKitNotReady = -1;     // KitSetup not called, or shut down
inline constexpr int kKitBadHandle = -2;    // no such window
inline constexpr int kKitNoRoom = -3;       // all windows in use
inline constexpr int kKitBadArgument = -4;  // size or colour out of range
inline constexpr int kKitNoScreen = -5;     // the display could not be taken over

// Takes over the display: 80 x 25 colour text, cleared to blanks of
// attribute 0x07, cursor hidden, console output now goes to the screen.
// The arguments describe a PC video set-up (adapter -1 for the one found,
// mode 3, 10 windows, no retrace wait); the terminal needs none of them.
// Returns 0, or kKitNoScreen when the backend cannot take over the terminal.
int KitSetup(int adapter, int mode, int windows, int retrace);

// Destroys every window, gives the display back (cleared, cursor shown) and
// sends console output to standard output again.
int KitShutdown();

int KitSetColor(int index, std::uint8_t attribute);

// Creates a hidden, blank window. The viewport starts as what fits the
// screen: min(rows, 25) x min(cols, 80) with origin 0,0. Returns the handle
// (1 to 10) or a negative code.
int WinCreate(int rows, int cols, int colour, int flags);
int WinPlace(int handle, int row, int col);
int WinSetView(int handle, int rows, int cols, int originRow, int originCol);
int WinSetBorder(int handle, int colour, int borderSet);
// Writes `text` over the border of `side`, starting `place` cells after the
// corner; kTitleCentred puts it at (visible cols - length) / 2.
int WinSetTitle(int handle, int side, int place, int colour, std::string_view text);
// show 1: show on top (raising a shown window); 0: hide it.
int WinShow(int handle, int show, int flags);
int WinClear(int handle);
// Writes rightwards from (row, col); characters past the last column all land
// in the last cell, so the last one written stays there.
int WinPuts(int handle, int row, int col, int colour, std::string_view text);
int WinPrintf(int handle, int row, int col, int colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int WinPutc(int handle, int row, int col, int colour, std::uint8_t ch);
// Recolours as many cells as `text` has characters; the characters stay.
int WinRecolor(int handle, int row, int col, int colour, std::string_view text);
int WinScrollTo(int handle, int row, int col);
int WinScrollUp(int handle, int lines);
int WinScrollDown(int handle, int lines);
int CursorOn();
int CursorOff();

// Test and program helpers.
bool KitIsUp();
bool WinIsShown(int handle);
// The attribute a logical colour maps to now.
std::uint8_t KitColourAttribute(int index);

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_WINDOW_KIT_H_
