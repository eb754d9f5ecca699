/*
 * Checks the mapping from terminal input to BIOS key words with tables of inputs and expected
 * words, and needs no terminal because the functions under test are pure. Characters, curses key
 * codes, Alt combinations, raw bytes and escape sequences each have their own table. Words are
 * mostly compared as Hex strings, so that a failure shows scan code and ASCII code as two readable
 * pairs of digits. Two loops go beyond the tables and check a rule over the ASCII range and over
 * all byte values.
 */
#include "platform/host/key_map.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vdx {
namespace {

std::string Hex(std::uint16_t word) {
  // "0x", four digits and the final NUL take 7 bytes; a 16-bit word never needs more digits.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", word);
  return text;
}

// Shared by the tests for plain characters, characters beyond ASCII and Alt combinations; in the
// last, ch is the character held with Alt.
struct CharCase {
  char32_t ch;
  std::uint16_t word;
};

TEST(KeyMapTest, CharactersGiveUsKeyboardWords) {
  // The high byte is the key's place in its row: 'T' is the fifth key of the row that starts at
  // 0x10, so 0x14, and its ASCII code 0x54 completes 0x1454. Both characters of one key share the
  // scan code, as '1' and '!' share 0x02. Ctrl+C (0x03) takes the scan code of 'c', 0x2E, and
  // keeps 0x03 as the low byte.
  const CharCase cases[] = {
      {'a', 0x1E61},
      {'A', 0x1E41},
      {'z', 0x2C7A},
      {'Z', 0x2C5A},
      {'m', 0x326D},
      {'q', 0x1071},
      {'p', 0x1970},
      {'l', 0x266C},
      {'T', 0x1454},
      {'y', 0x1579},
      {'1', 0x0231},
      {'!', 0x0221},
      {'9', 0x0A39},
      {'(', 0x0A28},
      {'0', 0x0B30},
      {')', 0x0B29},
      {'-', 0x0C2D},
      {'_', 0x0C5F},
      {'=', 0x0D3D},
      {'+', 0x0D2B},
      {'[', 0x1A5B},
      {'{', 0x1A7B},
      {']', 0x1B5D},
      {'}', 0x1B7D},
      {';', 0x273B},
      {':', 0x273A},
      {'\'', 0x2827},
      {'"', 0x2822},
      {'`', 0x2960},
      {'~', 0x297E},
      {'\\', 0x2B5C},
      {'|', 0x2B7C},
      {',', 0x332C},
      {'<', 0x333C},
      {'.', 0x342E},
      {'>', 0x343E},
      {'/', 0x352F},
      {'?', 0x353F},
      {' ', 0x3920},
      {'@', 0x0340},
      {'#', 0x0423},
      {'$', 0x0524},
      {'%', 0x0625},
      {'^', 0x075E},
      {'&', 0x0826},
      {'*', 0x092A},
      // Control characters; ^H, ^I, ^J and ^M are the keys of their own.
      {'\r', 0x1C0D},
      {'\n', 0x1C0D},
      {0x1B, 0x011B},
      {0x08, 0x0E08},
      {0x7F, 0x0E08},
      {'\t', 0x0F09},
      {0x01, 0x1E01},
      {0x03, 0x2E03},
      {0x1A, 0x2C1A},
      {0x04, 0x2004},
      {0x19, 0x1519},
      {0x00, 0x0300},
      {0x1C, 0x2B1C},
      {0x1D, 0x1B1D},
      {0x1E, 0x071E},
      {0x1F, 0x0C1F},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE("character " + Hex(static_cast<std::uint16_t>(c.ch)));
    std::optional<std::uint16_t> word = KeyWordFromCharacter(c.ch);
    // A fatal check, because the next line dereferences the optional; the first character without
    // a word ends the test.
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(Hex(*word), Hex(c.word));
  }
}

TEST(KeyMapTest, EveryAsciiCharacterHasAWordWithItsAsciiCode) {
  // Starts at 1 because the word of NUL, 0x0300, has ASCII code 0.
  for (char32_t ch = 1; ch < 0x80; ++ch) {
    SCOPED_TRACE("character " + Hex(static_cast<std::uint16_t>(ch)));
    std::optional<std::uint16_t> word = KeyWordFromCharacter(ch);
    ASSERT_TRUE(word.has_value());
    EXPECT_NE(*word >> 8, 0) << "every ASCII key has a scan code";
    // These two share another key's word: '\n' gives Enter with low byte 0x0D, and 0x7F gives
    // Backspace with 0x08.
    if (ch != '\n' && ch != 0x7F) {
      EXPECT_EQ(*word & 0xFF, ch);
    }
  }
}

TEST(KeyMapTest, CharactersBeyondAsciiAreCodePage437BytesOrIgnored) {
  // The scan code is 0 and the low byte is the code page 437 byte, not the Unicode value: U+00E9
  // becomes 0x0082.
  const CharCase typed[] = {
      {U'é', 0x0082}, {U'ü', 0x0081}, {U'Ä', 0x008E}, {U'ß', 0x00E1},
      {U'½', 0x00AB}, {U'«', 0x00AE}, {U'│', 0x00B3}, {U'█', 0x00DB},
  };
  for (const CharCase& c : typed) {
    SCOPED_TRACE("character " + Hex(static_cast<std::uint16_t>(c.ch)));
    std::optional<std::uint16_t> word = KeyWordFromCharacter(c.ch);
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(Hex(*word), Hex(c.word));
  }
  // No code page 437 byte, or a control code's glyph that must not become a
  // Ctrl key (the smiley is 0x01, the up arrow 0x18, the house 0x7F).
  const char32_t ignored[] = {U'€', U'中', U'☺', U'↑', U'⌂', U'♥', 0x1F600};
  for (char32_t ch : ignored) {
    // The message shows only the low 16 bits, so 0x1F600 appears as 0xF600.
    EXPECT_FALSE(KeyWordFromCharacter(ch).has_value()) << Hex(static_cast<std::uint16_t>(ch));
  }
}

struct CodeCase {
  int code;
  std::uint16_t word;
};

TEST(KeyMapTest, KeyCodesGiveExtendedWords) {
  ExtendedKeyCodes extended;
  // Stand for the codes that curses assigns at run time. They lie above KEY_MAX, so they cannot
  // match a KEY_ constant, and they differ from each other, so that two swapped fields would give
  // a wrong word.
  extended.ctrlLeft = KEY_MAX + 11;
  extended.ctrlRight = KEY_MAX + 12;
  extended.ctrlPageDown = KEY_MAX + 13;
  extended.ctrlHome = KEY_MAX + 14;
  extended.ctrlPageUp = KEY_MAX + 15;
  extended.ctrlEnd = KEY_MAX + 16;
  // Function keys count up from 0x3B: F8 is 0x3B + 7 = 0x42. Shifted cursor keys and the keypad
  // corners expect the same words as the plain keys.
  const CodeCase cases[] = {
      {KEY_F(1), 0x3B00},      {KEY_F(2), 0x3C00},     {KEY_F(5), 0x3F00},
      {KEY_F(8), 0x4200},      {KEY_F(9), 0x4300},     {KEY_F(10), 0x4400},
      {KEY_HOME, 0x4700},      {KEY_UP, 0x4800},       {KEY_PPAGE, 0x4900},
      {KEY_LEFT, 0x4B00},      {KEY_RIGHT, 0x4D00},    {KEY_END, 0x4F00},
      {KEY_DOWN, 0x5000},      {KEY_NPAGE, 0x5100},    {KEY_IC, 0x5200},
      {KEY_DC, 0x5300},        {KEY_BTAB, 0x0F00},     {KEY_ENTER, 0x1C0D},
      {KEY_BACKSPACE, 0x0E08}, {KEY_A1, 0x4700},       {KEY_A3, 0x4900},
      {KEY_C1, 0x4F00},        {KEY_C3, 0x5100},       {KEY_SLEFT, 0x4B00},
      {KEY_SRIGHT, 0x4D00},    {KEY_SR, 0x4800},       {KEY_SF, 0x5000},
      {KEY_MAX + 11, 0x7300},  {KEY_MAX + 12, 0x7400}, {KEY_MAX + 13, 0x7600},
      {KEY_MAX + 14, 0x7700},  {KEY_MAX + 15, 0x8400}, {KEY_MAX + 16, 0x7500},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE("key code " + std::to_string(c.code));
    std::optional<std::uint16_t> word = KeyWordFromKeyCode(c.code, extended);
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(Hex(*word), Hex(c.word));
  }
}

TEST(KeyMapTest, KeysWithoutPcWordAreIgnored) {
  ExtendedKeyCodes none;  // a terminal without the Ctrl+cursor keys
  // KEY_F(0) and KEY_F(11) lie just outside the accepted range. KEY_MAX + 11 has a word only when
  // a field of the extended codes holds it. Code 0 equals every unset field here, and must still
  // not count as Ctrl+Left.
  const int ignored[] = {KEY_F(11),  KEY_F(12), KEY_F(13), KEY_F(0),     KEY_MOUSE,
                         KEY_RESIZE, KEY_B2,    KEY_HELP,  KEY_MAX + 11, 0};
  for (int code : ignored) {
    EXPECT_FALSE(KeyWordFromKeyCode(code, none).has_value()) << "key code " << code;
  }
}

TEST(KeyMapTest, AltWithACharacter) {
  // Letters keep their scan code and case makes no difference. Digits have a range of their own:
  // '9' is 0x78 + 8 = 0x80, and '0' follows at 0x81 instead of coming before '1'.
  const CharCase cases[] = {
      {'x', 0x2D00}, {'X', 0x2D00}, {'a', 0x1E00}, {'m', 0x3200}, {'1', 0x7800},
      {'9', 0x8000}, {'0', 0x8100}, {'-', 0x8200}, {'=', 0x8300},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE("Alt+" + std::string(1, static_cast<char>(c.ch)));
    std::optional<std::uint16_t> word = AltKeyWord(c.ch);
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(Hex(*word), Hex(c.word));
  }
  // A plain word does not imply an Alt word: '[' alone gives 0x1A5B but has none with Alt.
  for (char32_t ch : {U'[', U' ', U'\r', U'é', char32_t{0x1B}}) {
    EXPECT_FALSE(AltKeyWord(ch).has_value()) << Hex(static_cast<std::uint16_t>(ch));
  }
}

TEST(KeyMapTest, BytesOfStandardInput) {
  struct ByteCase {
    std::uint8_t byte;
    std::uint16_t word;
  };
  // Bytes from 0x80 up pass through unchanged as the low byte, with no Unicode conversion: 0x82
  // gives 0x0082.
  const ByteCase cases[] = {
      {'W', 0x1157},  {'a', 0x1E61},  {'\n', 0x1C0D}, {'\r', 0x1C0D}, {0x1B, 0x011B}, {' ', 0x3920},
      {0x03, 0x2E03}, {0x7F, 0x0E08}, {0x82, 0x0082}, {0xFF, 0x00FF}, {0x00, 0x0300},
  };
  for (const ByteCase& c : cases) {
    EXPECT_EQ(Hex(KeyWordFromByte(c.byte)), Hex(c.word)) << "byte " << int{c.byte};
  }
  // A script can never press a function or cursor key, nor Ctrl-Break: every
  // byte's word has an ASCII code, or is Ctrl+2 for NUL.
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint16_t word = KeyWordFromByte(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE((word & 0xFF) != 0 || word == 0x0300) << "byte " << byte;
  }
}

// The sequences terminals send for keys their terminfo entry may lack.
TEST(KeyMapTest, EscapeSequencesOfCommonTerminals) {
  struct Case {
    std::string_view bytes;  // after the Esc
    std::optional<std::uint16_t> word;
  };
  // In "[5;5~" the first 5 selects PgUp and the second is 1 + 4, Ctrl, so the word is 0x8400. In
  // "[15;2~" the 2 means Shift, which leaves F5 without a word. "Ok" is the second keypad sign,
  // '+', hence 0x0D2B.
  const Case cases[] = {
      // xterm, VT220
      {"[A", 0x4800},
      {"[B", 0x5000},
      {"[C", 0x4D00},
      {"[D", 0x4B00},
      {"[H", 0x4700},
      {"[F", 0x4F00},
      {"OA", 0x4800},
      {"OD", 0x4B00},
      {"OH", 0x4700},
      {"OF", 0x4F00},
      {"[1~", 0x4700},
      {"[2~", 0x5200},
      {"[3~", 0x5300},
      {"[4~", 0x4F00},
      {"[5~", 0x4900},
      {"[6~", 0x5100},
      {"[7~", 0x4700},
      {"[8~", 0x4F00},
      {"OP", 0x3B00},
      {"OQ", 0x3C00},
      {"OR", 0x3D00},
      {"OS", 0x3E00},
      {"[11~", 0x3B00},
      {"[12~", 0x3C00},
      {"[13~", 0x3D00},
      {"[14~", 0x3E00},
      {"[15~", 0x3F00},
      {"[17~", 0x4000},
      {"[18~", 0x4100},
      {"[19~", 0x4200},
      {"[20~", 0x4300},
      {"[21~", 0x4400},
      {"[Z", 0x0F00},
      {"OM", 0x1C0D},
      {"Op", 0x0B30},
      {"Oy", 0x0A39},
      {"Ok", 0x0D2B},
      // Linux console
      {"[[A", 0x3B00},
      {"[[E", 0x3F00},
      // Ctrl: xterm's ";5", rxvt's '^' and "Oc"/"Od"
      {"[1;5D", 0x7300},
      {"[1;5C", 0x7400},
      {"[1;5H", 0x7700},
      {"[1;5F", 0x7500},
      {"[5;5~", 0x8400},
      {"[6;5~", 0x7600},
      {"[5^", 0x8400},
      {"[6^", 0x7600},
      {"[7^", 0x7700},
      {"[8^", 0x7500},
      {"Od", 0x7300},
      {"Oc", 0x7400},
      // Shift with a cursor key is the key; other combinations have no word
      {"[1;2A", 0x4800},
      {"[5;2~", 0x4900},
      {"[2$", 0x5200},
      {"[1;5A", std::nullopt},
      {"[1;3D", std::nullopt},
      {"[15;2~", std::nullopt},
      {"[1;5P", std::nullopt},
      {"[23~", std::nullopt},
      {"[24~", std::nullopt},
      {"[99~", std::nullopt},
      {"[?1;2c", std::nullopt},
      {"[M", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const EscapeSequence whole = DecodeEscapeSequence(c.bytes);
    EXPECT_EQ(whole.kind, EscapeSequence::kComplete);
    // The length leaves out the Esc but counts the introducer and the final byte, so "[1;5D" has
    // length 5.
    EXPECT_EQ(whole.length, c.bytes.size());
    EXPECT_EQ(whole.word, c.word);
    // Every shorter part asks for more: its Esc never stands alone.
    for (std::size_t n = 1; n < c.bytes.size(); ++n) {
      // The parts start at one byte, since an empty input gives kNone. For "[[A" both "[" and "[["
      // must be incomplete, though '[' could otherwise pass for a final byte.
      EXPECT_EQ(DecodeEscapeSequence(c.bytes.substr(0, n)).kind, EscapeSequence::kIncomplete)
          << c.bytes.substr(0, n);
    }
  }
}

TEST(KeyMapTest, AnEscNotFollowedByASequenceStandsAlone) {
  // Only '[' or 'O' begins a sequence, so a second Esc does not. Empty input also gives kNone: the
  // decoder cannot tell whether more bytes will come, and leaves that to its caller.
  for (std::string_view bytes : {"", "x", "1", "\x1b", "\r"}) {
    EXPECT_EQ(DecodeEscapeSequence(bytes).kind, EscapeSequence::kNone) << bytes;
  }
  // A byte that no sequence holds ends it there, without a word.
  const EscapeSequence cut = DecodeEscapeSequence("[1\r");
  EXPECT_EQ(cut.kind, EscapeSequence::kComplete);
  // The scan passes '[' and '1' and stops at index 2, so the carriage return is not consumed and
  // can still be read as Enter.
  EXPECT_EQ(cut.length, 2u);
  EXPECT_FALSE(cut.word.has_value());
}

}  // namespace
}  // namespace vdx
