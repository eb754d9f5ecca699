/*
 * Checks the code page 437 table, the UTF-8 encoder and the virtual text screen against literal
 * expected values. The character tests call pure functions and need no set-up, while the screen
 * tests share one static image and change mark, so their fixture installs a fresh test backend
 * before each. They write through the cell calls or the raw memory, then read back as text, hex
 * attributes or bytes.
 */
#include "platform/screen/video.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/screen/video_internal.h"
#include "platform/testing/test_backend.h"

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
  // Starts at 1 because 0x00 and 0x20 both show a blank and would collide in the set.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), b) << "byte " << b;
  }
  // 0x00 shows as a blank, and a blank is 0x20.
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0x00)), 0x20);
}

TEST(Cp437Test, CharactersWithoutAByteBecomeQuestionMarks) {
  // U+2501 falls between table entries, so the search lands on U+2502 and the exact comparison
  // must reject it; U'中' lies past the last entry.
  for (char32_t ch : {U'\0', U'\t', U'€', U'中', U'😀', U'\u2501'}) {
    EXPECT_EQ(UnicodeToCp437(ch), '?') << "U+" << std::hex << static_cast<unsigned>(ch);
  }
}

TEST(Utf8Test, AppendsOneToFourBytes) {
  struct Case {
    char32_t ch;
    std::string utf8;
  };
  const Case cases[] = {
      {U'A', "A"}, {U'«', "\xC2\xAB"}, {U'─', "\xE2\x94\x80"}, {U'😀', "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    // The leading "x" proves that the text is appended, not replaced.
    std::string out = "x";
    AppendUtf8(out, c.ch);
    EXPECT_EQ(out, "x" + c.utf8);
  }
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { TestBackend::Install(); }
};

TEST_F(VideoTest, CellsReadBackAsTextAndAttributes) {
  VideoClear(0x1E);
  VideoPutCell(3, 10, 0xC9, 0x5F);
  VideoPutCell(3, 11, 'A', 0x70);
  VideoPutCell(3, 12, 0x18, 0x4F);
  // Columns 9 to 13 take in one untouched cell on either side, hence the outer blanks and 1E
  // attributes.
  EXPECT_EQ(VideoRowText(3, 9, 5), " ╔A↑ ");
  EXPECT_EQ(VideoRowAttrs(3, 9, 5), "1E5F704F1E");
  EXPECT_EQ(VideoCharAt(3, 10), 0xC9);
  EXPECT_EQ(VideoAttrAt(3, 10), 0x5F);
  // Layout as the PC's text memory: row by row, character then attribute.
  EXPECT_EQ(VideoMemory()[(3 * 80 + 11) * 2], 'A');
  EXPECT_EQ(VideoMemory()[(3 * 80 + 11) * 2 + 1], 0x70);
}

TEST_F(VideoTest, PositionsOffTheScreenAreIgnoredAndSpansClipped) {
  VideoClear(0x07);
  // Without the column check, (0, 80) would give offset 160, which is row 1, column 0.
  for (auto [row, col] : {std::pair{-1, 0}, {25, 0}, {0, -1}, {0, 80}}) {
    VideoPutCell(row, col, 'X', 0x4F);
    EXPECT_EQ(VideoCharAt(row, col), 0);
  }
  EXPECT_EQ(VideoRowText(0), std::string(80, ' '));
  EXPECT_EQ(VideoRowText(24, 78, 10), "  ");
  // The end, -2 + 4 = 2, is worked out before the start is raised to 0, leaving two cells.
  EXPECT_EQ(VideoRowAttrs(0, -2, 4), "0707");
  EXPECT_EQ(VideoRowText(25), "");
}

TEST_F(VideoTest, ChangesMarkTheScreenForTheBackend) {
  // Drops any mark left by the set-up.
  TakeVideoDirty();
  EXPECT_FALSE(VideoDirty());
  VideoPutCell(0, 0, 'a', 0x07);
  EXPECT_TRUE(TakeVideoDirty());
  EXPECT_FALSE(TakeVideoDirty());
  VideoMemory()[0] = 'b';
  VideoChanged();
  EXPECT_TRUE(TakeVideoDirty());
  VideoClear(0x07);
  EXPECT_TRUE(TakeVideoDirty());
}

}  // namespace
}  // namespace vdx
