// Code page 437, the character set of the PC's text screen, and UTF-8, the
// terminal's: the backends draw every cell and read every typed character
// through these, and the tests read the screen back through them.
#ifndef VDX_PLATFORM_HOST_CODE_PAGE_H_
#define VDX_PLATFORM_HOST_CODE_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// The Unicode character that code page 437 shows for a byte (control-code
// glyphs included: 0x18 is an up arrow, 0xAE a left guillemet).
char32_t Cp437ToUnicode(std::uint8_t ch);

// Code page 437 byte for a Unicode character, or '?' when it has none.
std::uint8_t UnicodeToCp437(char32_t ch);

// Appends a code point to a UTF-8 string.
void AppendUtf8(std::string& out, char32_t ch);

// Decodes the UTF-8 character at `at` into `ch` and moves `at` past it.
// False, moving `at` one byte on, when the bytes there are not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// code point beyond U+10FFFF).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& ch);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_CODE_PAGE_H_
