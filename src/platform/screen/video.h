// The virtual text screen: 80 x 25 cells of two bytes each, laid out row by row
// like the PC's colour text memory. Byte 0 of a cell is a code page 437
// character, byte 1 its attribute (low nibble foreground, bits 4-6 background,
// bit 7 blink). Everything that appears on screen is written here first; the
// active backend draws it.
#ifndef VDX_PLATFORM_SCREEN_VIDEO_H_
#define VDX_PLATFORM_SCREEN_VIDEO_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kVideoBytes = kScreenRows * kScreenCols * 2;  // 4000

// The 4000 bytes of the screen. Callers that write through this pointer
// directly must call VideoChanged() afterwards.
std::uint8_t* VideoMemory();

// Marks the screen as changed. The backend redraws it at the next key wait, and
// during long passes at most every 50 ms.
void VideoChanged();

// Text that the program keeps back until it can be seen (counts that change
// for every file of a scan) is written into the screen by one hook: the
// backends run it before they draw, and the readers below before they read.
// The program calls VideoChanged() when it keeps something back, so that a
// drawing comes due. nullptr removes the hook.
using VideoFlushHook = void (*)();
void SetVideoFlushHook(VideoFlushHook hook);
// Runs the hook, if any (not again from inside itself).
void VideoFlush();

// Writes one cell (row and column from 0). Out-of-range positions are ignored.
void VideoPutCell(int row, int col, std::uint8_t ch, std::uint8_t attr);
std::uint8_t VideoCharAt(int row, int col);
std::uint8_t VideoAttrAt(int row, int col);

// Fills the whole screen with blanks of the given attribute.
void VideoClear(std::uint8_t attr);

// The Unicode character that code page 437 shows for a byte (control-code
// glyphs included: 0x18 is an up arrow, 0xAE a left guillemet).
char32_t Cp437ToUnicode(std::uint8_t ch);

// Code page 437 byte for a Unicode character, or '?' when it has none.
std::uint8_t UnicodeToCp437(char32_t ch);

// The readers below run VideoFlush() first.
// UTF-8 text of `len` cells of one row, starting at `col`.
std::string VideoRowText(int row, int col = 0, int len = kScreenCols);

// Attributes of `len` cells of one row as two hex digits each, e.g. "5F5F70".
std::string VideoRowAttrs(int row, int col = 0, int len = kScreenCols);

// Appends a code point to a UTF-8 string.
void AppendUtf8(std::string& out, char32_t ch);

// Decodes the UTF-8 character at `at` into `ch` and moves `at` past it.
// False, moving `at` one byte on, when the bytes there are not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// code point beyond U+10FFFF).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& ch);

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_VIDEO_H_
