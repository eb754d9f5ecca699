// Inside the platform: how the keys a terminal sends become BIOS key words
// ((scan code << 8) | ASCII code, as on a PC with a US keyboard).
//
// Two sources are mapped here, both as pure functions so that they can be
// tested without a terminal:
//   - what ncurses decodes (a wide character, a KEY_* code, or one of the
//     extended key codes that ncurses assigns at run time for terminfo's
//     kLFT5, kRIT5, kNXT5, kHOM5, kPRV5 and kEND5), for the terminal backend;
//   - plain bytes of standard input, for the headless backend.
#ifndef VDX_PLATFORM_HOST_KEY_MAP_H_
#define VDX_PLATFORM_HOST_KEY_MAP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vdx {

// The key codes ncurses gave the Ctrl+cursor keys on this terminal (from
// key_defined of the terminfo strings); 0 where the terminal has no such key.
struct ExtendedKeyCodes {
  int ctrlLeft = 0;      // kLFT5
  int ctrlRight = 0;     // kRIT5
  int ctrlPageDown = 0;  // kNXT5
  int ctrlHome = 0;      // kHOM5
  int ctrlPageUp = 0;    // kPRV5
  int ctrlEnd = 0;       // kEND5
};

// The key word for a character that ncurses returned as a character (not as
// a key code).
//   - ASCII: the US-keyboard word: 'a' 0x1E61, 'A' 0x1E41, '!' 0x0221, space
//     0x3920; Enter 0x1C0D for '\r' and '\n'; Esc 0x011B; Backspace 0x0E08 for
//     ^H and DEL; Tab 0x0F09; Ctrl+letter 0x01-0x1A with the letter's scan code
//     (^H, ^I, ^J, ^M are Backspace, Tab, Enter, Enter); the other control
//     characters as their Ctrl+punctuation keys (NUL is Ctrl+2, 0x0300).
//   - Other characters that code page 437 has (0x80-0xFF: accented letters,
//     box drawing, ...): scan code 0 and the code page 437 byte, the word the
//     PC gives for a character typed with Alt and the numeric keypad.
//   - Anything else (no code page 437 byte, or one of the glyphs that code
//     page 437 shows for control codes, which must not turn into Ctrl keys):
//     empty, the key is ignored.
std::optional<std::uint16_t> KeyWordFromCharacter(char32_t ch);

// The key word for a key code of ncurses (KEY_* or an extended code listed in
// `extended`): function keys F1-F10 0x3B00-0x4400, the cursor block (Home
// 0x4700, Up 0x4800, PgUp 0x4900, Left 0x4B00, Right 0x4D00, End 0x4F00, Down
// 0x5000, PgDn 0x5100, Insert 0x5200, Delete 0x5300), Shift+Tab 0x0F00,
// KEY_ENTER and KEY_BACKSPACE, and the Ctrl+cursor keys (Ctrl+Left 0x7300,
// Ctrl+Right 0x7400, Ctrl+End 0x7500, Ctrl+PgDn 0x7600, Ctrl+Home 0x7700,
// Ctrl+PgUp 0x8400). Empty for keys a PC keyboard's BIOS does not report
// (F11 and up, mouse events, KEY_RESIZE, ...).
std::optional<std::uint16_t> KeyWordFromKeyCode(int code, const ExtendedKeyCodes& extended);

// The key word for Alt held with a character, which a terminal sends as Esc
// followed by the character: Alt+letter is the letter's scan code with ASCII
// 0 (Alt+X 0x2D00), Alt+digit 0x7800-0x8100 (1 ... 9, 0), Alt+'-' 0x8200,
// Alt+'=' 0x8300. Empty for characters that have no Alt key word; the Esc and
// the character then count as two keys.
std::optional<std::uint16_t> AltKeyWord(char32_t ch);

// The bytes that followed an Esc which curses did not decode (its terminal
// description lacks the key): the common xterm, VT220, rxvt and Linux
// console sequences of the function, cursor and editing keys, so that they
// work whatever terminfo says, and an Esc that begins a sequence is never
// taken for the Esc key.
struct EscapeSequence {
  enum Kind {
    kNone,        // the next byte begins no sequence: the Esc stands alone
    kIncomplete,  // a sequence has begun: more bytes are needed
    kComplete,    // a whole sequence of `length` bytes after the Esc
  } kind = kNone;
  std::size_t length = 0;
  std::optional<std::uint16_t> word;  // its key word; empty: the key is ignored
};
// `bytes` are those after the Esc, as far as they have come. A sequence is
// CSI (Esc '[') or SS3 (Esc 'O'): up to and including its final byte. Known
// keys: Up, Down, Right, Left, Home, End, PgUp, PgDn, Insert, Delete, F1-F10,
// Shift+Tab, keypad Enter and digits, and Ctrl with Left, Right, Home, End,
// PgUp and PgDn (xterm's ";5" modifier and rxvt's '^' and "Oa".."Od");
// Shift with a cursor key is the key itself. Everything else, F11 and up
// included, is a complete sequence without a word.
EscapeSequence DecodeEscapeSequence(std::string_view bytes);

// The key word for one byte of standard input: bytes below 0x80 as the
// character's word above ('\n' Enter 0x1C0D, 0x1B Esc 0x011B), bytes of 0x80
// and above with scan code 0. Never a function or cursor key, never 0
// (Ctrl-Break).
std::uint16_t KeyWordFromByte(std::uint8_t byte);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_KEY_MAP_H_
