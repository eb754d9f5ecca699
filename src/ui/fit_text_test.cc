/*
 * Pins the exact text of the fitting functions at the widths where a value changes form, from
 * exact to shortened.
 */
#include "ui/fit_text.h"

#include <gtest/gtest.h>

namespace vdx {
namespace {

TEST(FitFigureTest, KeepsTheFieldWidth) {
  struct Case {
    std::uint64_t value;
    int width;
    const char* text;
  };
  // The pairs sit on either side of the limit: 9999999 fills 8 columns with its blank, and one
  // more digit forces a unit. 12500000000 skips K because 12207031K is too wide, and 1000000000
  // shows a half rounding up, 976562.5 to 976563K.
  const Case cases[] = {
      {0, 8, "       0"},
      {1234, 8, "    1234"},
      {9999999, 8, " 9999999"},
      {10000000, 8, "   9766K"},
      {12500000000ull, 8, "  11921M"},
      {999999999, 10, " 999999999"},
      {1000000000, 10, "   976563K"},
      {4000000000000ull, 10, "  3814697M"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitFigure(c.value, c.width), c.text) << c.value;
  }
}

// "Disk dups : <drive> of <all>": the two figures always in the same form.
TEST(FitFigurePairTest, PartAndWholeInOneForm) {
  struct Case {
    std::uint64_t part;
    std::uint64_t whole;
    const char* partText;
    const char* wholeText;
  };
  // In the last case the whole is still too wide as 19531250000K, so both figures move on to M.
  const Case cases[] = {
      {0, 0, "         0", "0         "},
      {5, 12, "         5", "12        "},
      {999999999, 999999999, " 999999999", "999999999 "},
      // The part alone would need a unit here; the whole fits exactly.
      {1000000000, 1000000000, "1000000000", "1000000000"},
      {1000000000, 9999999999ull, "1000000000", "9999999999"},
      // The whole needs a unit: the part takes the same one.
      {5, 10000000000ull, "        0K", "9765625K  "},
      {123456789, 10000000000ull, "   120563K", "9765625K  "},
      {10000000000ull, 20000000000000ull, "     9537M", "19073486M "},
  };
  for (const Case& c : cases) {
    std::string part;
    std::string whole;
    FitFigurePair(c.part, c.whole, 10, part, whole);
    EXPECT_EQ(part, c.partText) << c.part << " of " << c.whole;
    EXPECT_EQ(whole, c.wholeText) << c.part << " of " << c.whole;
  }
}

TEST(FitCountTest, ExactWhileItFits) {
  EXPECT_EQ(FitCount(7, 5), "    7");
  EXPECT_EQ(FitCount(9999, 5), " 9999");
  EXPECT_EQ(FitCount(12345, 5), "12345");
  // Counts step by 1000, not 1024: 123456 becomes 123K, padded back to 5 columns.
  EXPECT_EQ(FitCount(123456, 5), " 123K");
}

TEST(FitPathTextTest, KeepsTheEndAfterDots) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* fitted;
  };
  // Each doubled backslash is one character, so width 10 keeps the last 7 after the dots, and
  // width 3 has no dots at all.
  const Case cases[] = {
      {"C:\\DOS\\", 64, "C:\\DOS\\"},
      {"C:\\LONGNAME\\SUB\\", 10, "...ME\\SUB\\"},
      {"C:\\ABCDEF\\", 3, "EF\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPathText(c.text, c.width), c.fitted) << c.text;
  }
}

}  // namespace
}  // namespace vdx
