/*
 * Checks that mask text becomes a name part and an extension part, that refused text changes
 * nothing, and that names are compared with those parts position by position. Matching reads the
 * mask last stored in ScanSettings, so each case sets its mask first.
 */
#include "catalog/scan_mask.h"

#include <gtest/gtest.h>

#include "core/run_state.h"

namespace vdx {
namespace {

class ScanMaskTest : public ::testing::Test {
 protected:
  void SetUp() override { ScanSettings = ScanSettingsRecord{}; }
};

struct MaskCase {
  const char* text;
  const char* name;
  const char* ext;
  bool matchesAll;
};

TEST_F(ScanMaskTest, NormalisesValidMasks) {
  // A part missing from the text stays all '?'. In A*B.C the star at position 1 becomes seven '?',
  // which drops the B; longer parts are cut to 8 and 3 characters before their characters are
  // checked.
  const MaskCase cases[] = {
      {"*.*", "????????", "???", true},
      {"*", "????????", "???", true},
      {"*.", "????????", "???", true},
      {"*.TXT", "????????", "TXT", false},
      {"ABC", "ABC", "???", false},
      {"A?C.*", "A?C", "???", false},
      {"A*B.C", "A???????", "C", false},
      {".BAT", "????????", "BAT", false},
      {"ABCDEFGHI.TX", "ABCDEFGH", "TX", false},
      {"A.TEXT", "A", "TEX", false},
      {"R*.*", "R???????", "???", false},
      {"~$!#.{}@", "~$!#", "{}@", false},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(SetScanMask(c.text), 1);
    EXPECT_STREQ(ScanSettings.MaskName, c.name);
    EXPECT_STREQ(ScanSettings.MaskExt, c.ext);
    EXPECT_EQ(ScanSettings.MaskMatchesAll, c.matchesAll);
    EXPECT_EQ(ScanSettings.MaskText, c.text);
  }
}

TEST_F(ScanMaskTest, RefusesInvalidMasksAndKeepsTheOldOne) {
  ASSERT_EQ(SetScanMask("*.TXT"), 1);
  // A.B.C splits at its first dot, leaving a second dot in the extension B.C; ABCDEFGH.TXTX has 13
  // characters, one too many.
  for (const char* text : {"", "A.B.C", "readme.txt", "A B", "A+B", "ABCDEFGH.TXTX", "A/B"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SetScanMask(text), 0);
    EXPECT_EQ(ScanSettings.MaskText, "*.TXT");
    EXPECT_STREQ(ScanSettings.MaskExt, "TXT");
  }
}

TEST_F(ScanMaskTest, MatchesNamesPartByPart) {
  struct Case {
    const char* mask;
    const char* name;
    int matches;
  };
  const Case cases[] = {
      {"*.TXT", "README.TXT", 1},
      {"*.TXT", "README", 0},
      {"*.TXT", "README.TX", 0},
      {"ABC", "ABC", 1},
      {"ABC", "ABC.DOC", 1},
      {"ABC", "ABC.C", 1},
      {"ABC", "ABCD.DOC", 0},
      {"ABC", "AB.DOC", 0},
      {"A?C.*", "AXC.BAK", 1},
      {"A?C.*", "AC.BAK", 0},
      {"*.*", "NOEXT", 1},
      {"*.B?", "X.B", 1},
      {"*.B", "X", 0},
      {"A*B.C", "ANYTHING.C", 1},
      {"R*.*", "XREAD.ME", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.name);
    ASSERT_EQ(SetScanMask(c.mask), 1);
    EXPECT_EQ(MatchMask(c.name), c.matches);
  }
}

}  // namespace
}  // namespace vdx
