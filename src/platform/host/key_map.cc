#include "platform/host/key_map.h"

#include <curses.h>

#include <array>
#include <string_view>

#include "platform/screen/video.h"

namespace vdx {
namespace {

constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kBackspace = 0x0E08;
constexpr std::uint16_t kTab = 0x0F09;

// The printable keys of a US keyboard, one row of keys at a time: each row's
// scan codes run up by one from `firstScan`, and `shifted` holds what the
// same keys give with Shift.
struct KeyRow {
  std::uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

// Scan code of every ASCII character's key (0 where none is set).
constexpr std::array<std::uint8_t, 128> MakeScanTable() {
  std::array<std::uint8_t, 128> scan{};
  for (const KeyRow& row : kKeyRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      scan[static_cast<std::uint8_t>(row.plain[i])] = static_cast<std::uint8_t>(row.firstScan + i);
      scan[static_cast<std::uint8_t>(row.shifted[i])] =
          static_cast<std::uint8_t>(row.firstScan + i);
    }
  }
  scan[' '] = 0x39;
  return scan;
}
constexpr std::array<std::uint8_t, 128> kScan = MakeScanTable();

constexpr std::uint16_t Word(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// Control characters that are keys of their own rather than Ctrl+letter:
// ^H, ^I, ^J and ^M win over Ctrl+H, I, J and M; the rest are Ctrl with a
// punctuation key (NUL is Ctrl+2).
struct CharWord {
  std::uint8_t ch;
  std::uint16_t word;
};
constexpr CharWord kControlWords[] = {
    {0x00, 0x0300},
    {0x08, kBackspace},
    {0x09, kTab},
    {0x0A, kEnter},
    {0x0D, kEnter},
    {0x1B, kEsc},
    {0x1C, Word(kScan['\\'], 0x1C)},
    {0x1D, Word(kScan[']'], 0x1D)},
    {0x1E, Word(kScan['6'], 0x1E)},
    {0x1F, Word(kScan['-'], 0x1F)},
    {0x7F, kBackspace},  // what terminals send for Backspace
};

// ASCII characters, total: every one has a key on the PC.
std::uint16_t AsciiKeyWord(std::uint8_t ch) {
  for (const CharWord& entry : kControlWords) {
    if (entry.ch == ch) return entry.word;
  }
  if (ch < 0x20) return Word(kScan['a' + ch - 1], ch);  // Ctrl+letter
  return Word(kScan[ch], ch);
}

constexpr std::uint16_t Extended(std::uint8_t scan) { return Word(scan, 0); }

// The key codes of curses that have a PC key. The shifted cursor keys give the
// plain keys' words, as the PC's grey cursor block does; the keypad's corner
// keys are its Home, PgUp, End and PgDn.
struct CodeWord {
  int code;
  std::uint16_t word;
};
constexpr CodeWord kCodeWords[] = {
    {KEY_HOME, Extended(0x47)},   {KEY_SHOME, Extended(0x47)},
    {KEY_A1, Extended(0x47)},     {KEY_FIND, Extended(0x47)},
    {KEY_UP, Extended(0x48)},     {KEY_SR, Extended(0x48)},
    {KEY_PPAGE, Extended(0x49)},  {KEY_SPREVIOUS, Extended(0x49)},
    {KEY_A3, Extended(0x49)},     {KEY_LEFT, Extended(0x4B)},
    {KEY_SLEFT, Extended(0x4B)},  {KEY_RIGHT, Extended(0x4D)},
    {KEY_SRIGHT, Extended(0x4D)}, {KEY_END, Extended(0x4F)},
    {KEY_SEND, Extended(0x4F)},   {KEY_C1, Extended(0x4F)},
    {KEY_SELECT, Extended(0x4F)}, {KEY_DOWN, Extended(0x50)},
    {KEY_SF, Extended(0x50)},     {KEY_NPAGE, Extended(0x51)},
    {KEY_SNEXT, Extended(0x51)},  {KEY_C3, Extended(0x51)},
    {KEY_IC, Extended(0x52)},     {KEY_DC, Extended(0x53)},
    {KEY_BTAB, Extended(0x0F)},   {KEY_ENTER, kEnter},
    {KEY_BACKSPACE, kBackspace},
};

}  // namespace

std::optional<std::uint16_t> KeyWordFromCharacter(char32_t ch) {
  if (ch < 0x80) return AsciiKeyWord(static_cast<std::uint8_t>(ch));
  const std::uint8_t cp437 = UnicodeToCp437(ch);
  if (cp437 < 0x80) return std::nullopt;
  return Word(0, cp437);
}

std::optional<std::uint16_t> KeyWordFromKeyCode(int code, const ExtendedKeyCodes& extended) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return Extended(static_cast<std::uint8_t>(0x3B + (code - KEY_F(1))));
  }
  if (code != 0) {
    if (code == extended.ctrlLeft) return Extended(0x73);
    if (code == extended.ctrlRight) return Extended(0x74);
    if (code == extended.ctrlEnd) return Extended(0x75);
    if (code == extended.ctrlPageDown) return Extended(0x76);
    if (code == extended.ctrlHome) return Extended(0x77);
    if (code == extended.ctrlPageUp) return Extended(0x84);
  }
  for (const CodeWord& entry : kCodeWords) {
    if (entry.code == code) return entry.word;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> AltKeyWord(char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  if (ch >= 'a' && ch <= 'z') return Extended(kScan[ch]);
  if (ch >= '1' && ch <= '9') return Extended(static_cast<std::uint8_t>(0x78 + (ch - '1')));
  if (ch == '0') return Extended(0x81);
  if (ch == '-') return Extended(0x82);
  if (ch == '=') return Extended(0x83);
  return std::nullopt;
}

std::uint16_t KeyWordFromByte(std::uint8_t byte) {
  if (byte < 0x80) return AsciiKeyWord(byte);
  return Word(0, byte);
}

}  // namespace vdx
