#include "platform/host/key_map.h"

#include <curses.h>

#include <array>
#include <string_view>

#include "platform/host/code_page.h"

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

namespace {

// Cursor and editing keys as the final byte of CSI or SS3 names them.
struct FinalKey {
  char final;
  std::uint8_t scan;
  std::uint8_t ctrlScan;  // 0: no Ctrl word on the PC
};
constexpr FinalKey kFinalKeys[] = {
    {'A', 0x48, 0},    {'B', 0x50, 0},    {'C', 0x4D, 0x74},
    {'D', 0x4B, 0x73}, {'H', 0x47, 0x77}, {'F', 0x4F, 0x75},
};

// The keys of VT220's "CSI n ~" form by n.
struct TildeKey {
  int number;
  std::uint8_t scan;
  std::uint8_t ctrlScan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 0x47, 0x77}, {2, 0x52, 0},    {3, 0x53, 0},    {4, 0x4F, 0x75}, {5, 0x49, 0x84},
    {6, 0x51, 0x76}, {7, 0x47, 0x77}, {8, 0x4F, 0x75}, {11, 0x3B, 0},   {12, 0x3C, 0},
    {13, 0x3D, 0},   {14, 0x3E, 0},   {15, 0x3F, 0},   {17, 0x40, 0},   {18, 0x41, 0},
    {19, 0x42, 0},   {20, 0x43, 0},   {21, 0x44, 0},
};

enum class Modifier { kNone, kShift, kCtrl, kOther };

// xterm's modifier parameter: 1 + (1 Shift, 4 Ctrl, 2 Alt, 8 Meta).
Modifier ModifierOf(int parameter) {
  if (parameter <= 1) return Modifier::kNone;
  if (parameter == 2) return Modifier::kShift;
  if (parameter == 5) return Modifier::kCtrl;
  return Modifier::kOther;
}

// The word of a cursor or editing key held with `modifier`; F keys have
// words only alone.
std::optional<std::uint16_t> WithModifier(std::uint8_t scan, std::uint8_t ctrlScan, bool fKey,
                                          Modifier modifier) {
  switch (modifier) {
    case Modifier::kNone:
      return Extended(scan);
    case Modifier::kShift:
      if (fKey) return std::nullopt;
      return Extended(scan);
    case Modifier::kCtrl:
      if (fKey || ctrlScan == 0) return std::nullopt;
      return Extended(ctrlScan);
    case Modifier::kOther:
      break;
  }
  return std::nullopt;
}

// Parameters of a CSI sequence ("15;5" gives 15 and 5); missing ones are 1.
void Parameters(std::string_view text, int& first, int& second) {
  first = 1;
  second = 1;
  int* at = &first;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      if (at == &second) return;
      if (!any) first = 1;
      at = &second;
      any = false;
      *at = 1;
      continue;
    }
    if (c < '0' || c > '9') continue;
    if (!any) *at = 0;
    any = true;
    if (*at < 1000) *at = *at * 10 + (c - '0');
  }
}

std::optional<std::uint16_t> CsiWord(std::string_view params, char final) {
  int first = 1;
  int second = 1;
  Parameters(params, first, second);
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    // rxvt: '^' is Ctrl, '$' Shift, '@' Ctrl+Shift.
    const Modifier modifier = final == '^'   ? Modifier::kCtrl
                              : final == '$' ? Modifier::kShift
                              : final == '@' ? Modifier::kOther
                                             : ModifierOf(second);
    for (const TildeKey& key : kTildeKeys) {
      if (key.number == first) {
        return WithModifier(key.scan, key.ctrlScan, key.number >= 11, modifier);
      }
    }
    return std::nullopt;
  }
  // With a modifier the first parameter is 1: "CSI 1;5D".
  const Modifier modifier = ModifierOf(params.empty() ? 1 : second);
  for (const FinalKey& key : kFinalKeys) {
    if (key.final == final) return WithModifier(key.scan, key.ctrlScan, false, modifier);
  }
  if (final >= 'P' && final <= 'S') {
    return WithModifier(static_cast<std::uint8_t>(0x3B + (final - 'P')), 0, true, modifier);
  }
  if (final == 'Z') return Extended(0x0F);  // Shift+Tab
  return std::nullopt;
}

std::optional<std::uint16_t> Ss3Word(std::string_view params, char final) {
  // rxvt's Ctrl+cursor keys.
  if (final == 'a') return std::nullopt;  // Ctrl+Up: no PC word
  if (final == 'b') return std::nullopt;  // Ctrl+Down
  if (final == 'c') return Extended(0x74);
  if (final == 'd') return Extended(0x73);
  if (final == 'M') return kEnter;  // keypad Enter
  // The keypad in application mode: "Op" ... "Oy" are 0 ... 9.
  if (final >= 'p' && final <= 'y')
    return AsciiKeyWord(static_cast<std::uint8_t>('0' + final - 'p'));
  static constexpr std::string_view kKeypadSigns = "*+,-./";  // "Oj" ... "Oo"
  if (final >= 'j' && final <= 'o') {
    return AsciiKeyWord(static_cast<std::uint8_t>(kKeypadSigns[final - 'j']));
  }
  return CsiWord(params, final);
}

}  // namespace

EscapeSequence DecodeEscapeSequence(std::string_view bytes) {
  EscapeSequence result;
  if (bytes.empty() || (bytes[0] != '[' && bytes[0] != 'O')) return result;
  result.kind = EscapeSequence::kIncomplete;
  const bool csi = bytes[0] == '[';
  // The Linux console's F1 ... F5: "[[A" ... "[[E".
  if (csi && bytes.size() >= 2 && bytes[1] == '[') {
    if (bytes.size() < 3) return result;
    result.kind = EscapeSequence::kComplete;
    result.length = 3;
    if (bytes[2] >= 'A' && bytes[2] <= 'E') {
      result.word = Extended(static_cast<std::uint8_t>(0x3B + (bytes[2] - 'A')));
    }
    return result;
  }
  // Parameters and intermediates, then the final byte (0x40-0x7E, and
  // rxvt's '$').
  std::size_t i = 1;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool ends = (c >= 0x40 && c <= 0x7E) || (csi && c == '$');
    if (ends) break;
    if (c < 0x20 || c > 0x3F) {
      // Not part of any sequence (a control character, a byte beyond
      // ASCII): the sequence ends before it, with no word.
      result.kind = EscapeSequence::kComplete;
      result.length = i;
      return result;
    }
    ++i;
  }
  if (i >= bytes.size()) return result;
  result.kind = EscapeSequence::kComplete;
  result.length = i + 1;
  const std::string_view params = bytes.substr(1, i - 1);
  result.word = csi ? CsiWord(params, bytes[i]) : Ss3Word(params, bytes[i]);
  return result;
}

}  // namespace vdx
