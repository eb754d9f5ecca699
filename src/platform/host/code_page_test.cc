/*
 * Checks the code page 437 table in both directions and the UTF-8 encoder, by sample glyphs, a
 * full round trip and characters that have no byte.
 */
#include "platform/host/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vdx {
namespace {

TEST(Cp437Test, BytesShowTheirPcGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'},      {0x0D, U'♪'}, {0x12, U'↕'}, {0x18, U'↑'},
      {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'},      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},      {0x9E, U'₧'}, {0xAE, U'«'}, {0xB0, U'░'},
      {0xB3, U'│'}, {0xB4, U'┤'}, {0xBA, U'║'},      {0xC4, U'─'}, {0xCD, U'═'}, {0xD5, U'╒'},
      {0xD8, U'╪'}, {0xDB, U'█'}, {0xDF, U'▀'},      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'},
      {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
  }
}

TEST(Cp437Test, EveryByteRoundTripsAndBlankMapsToSpace) {
  std::set<char32_t> seen;
  // Starts at 1 because 0x00 shows the same blank as 0x20 and would fail the uniqueness check.
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), b) << "byte " << b;
  }
  // 0x00 shows as a blank, and a blank is 0x20.
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0x00)), 0x20);
}

TEST(Cp437Test, CharactersWithoutAByteBecomeQuestionMarks) {
  // U+2501 has no byte although the similar U+2500 is 0xC4: only exact matches count.
  for (char32_t ch : {U'\0', U'\t', U'€', U'中', U'😀', U'\u2501'}) {
    EXPECT_EQ(UnicodeToCp437(ch), '?') << "U+" << std::hex << static_cast<unsigned>(ch);
  }
}

TEST(Utf8Test, AppendsOneToFourBytes) {
  struct Case {
    char32_t ch;
    std::string utf8;
  };
  // One character for each encoded length; U+00AB gives 0xC0 | 2 = 0xC2, then 0x80 | 0x2B = 0xAB.
  const Case cases[] = {
      {U'A', "A"}, {U'«', "\xC2\xAB"}, {U'─', "\xE2\x94\x80"}, {U'😀', "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    // The leading x shows that existing text is kept.
    std::string out = "x";
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.utf8);
  }
}

}  // namespace
}  // namespace vdx
