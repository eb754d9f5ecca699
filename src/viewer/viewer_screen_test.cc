/*
 * Checks the viewer's drawing by reading characters and attributes back from the test backend's
 * screen. The fixture paints the frame first, because the status functions write their fields
 * between labels that belong to the frame. Tests that need text load it through Show, which runs
 * the pager over a string in memory, and then call the drawing functions themselves. ViewerState
 * and the tab stop width are global, so Show resets both.
 */
#include "viewer/viewer_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/test_backend.h"
#include "viewer/file_pager.h"
#include "viewer/viewer_images.h"
#include "viewer/viewer_state.h"

namespace vdx {
namespace {

// Serves a string in memory as the viewed file; the string may hold several lines. Length is not
// overridden, so it reports the largest value, meaning unknown.
class OneLineFile : public PagerFile {
 public:
  explicit OneLineFile(std::string text) : text_(std::move(text)) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    // Returning here for an offset at or past the end also keeps the unsigned subtraction below
    // from wrapping around.
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, text_.size() - offset);
    std::copy_n(text_.data() + offset, n, buffer);
    return n;
  }

 private:
  std::string text_;
};

class ViewerScreenTest : public ::testing::Test {
 protected:
  // The backend is installed before KitSetup, and the console window spans the whole screen so
  // that console positions match screen cells, counted from 1.
  void SetUp() override {
    TestBackend::Install();
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
    ConWindow(1, 1, 80, 25);
    PutImage(ViewerFrame(), 0, 0);
  }
  void TearDown() override { KitShutdown(); }

  // Views `text` from its top with the given options and draws it.
  void Show(const std::string& text, int hshift = 0) {
    // ViewerState keeps plain pointers to file_ and block_, which the fixture owns, so each call
    // replaces the file and then sets up the record anew. File and block must be in place before
    // PagerHome, and the shift is set last so that the requested value is the one drawn.
    file_ = std::make_unique<OneLineFile>(text);
    ViewerState = ViewerStateRecord{};
    ViewerState.file = file_.get();
    ViewerState.block = block_;
    // The stop width lives outside the record, so without this a Tab 4 case would carry over into
    // the next one.
    SetTabStops(8);
    PagerHome();
    ViewerState.hshift = static_cast<std::int16_t>(hshift);
  }

  std::unique_ptr<OneLineFile> file_;
  std::uint8_t block_[kBlockBytes];
};

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An 80-column row of blanks with `text` from `column` on, as UTF-8.
std::string RowWith(int column, const std::u32string& text) {
  std::u32string cells(80, U' ');
  cells.replace(static_cast<std::size_t>(column), text.size(), text);
  // Text that reaches past the right edge makes the string longer than 80, so it is cut back to
  // one row.
  cells.resize(80);
  std::string utf8;
  for (char32_t ch : cells) AppendUtf8(utf8, ch);
  return utf8;
}

TEST_F(ViewerScreenTest, TabsShiftAndTopBit) {
  enum Setting { kTab8, kNoTabs, kTab4, kNoHigh };
  struct Case {
    std::string line;
    Setting setting;
    int hshift;
    int column;  // where `shown` begins on the row
    std::u32string shown;
  };
  const std::string tenTabs(10, '\t');
  // Ten tabs put X at column 80 with stops of 8, just off the row until a shift of 1 brings it to
  // column 79; with stops of 4 it stands at 40. The top bit is stripped before the tab test: 0x89
  // becomes 0x09, so z moves to column 8, whereas unstripped it is an ordinary glyph.
  const Case cases[] = {
      {tenTabs + "X", kTab8, 0, 0, U""},  // X stands at display column 80
      {tenTabs + "X", kTab8, 1, 79, U"X"},
      {tenTabs + "X", kTab4, 0, 40, U"X"},
      {tenTabs + "X", kNoTabs, 0, 0, U"○○○○○○○○○○X"},
      {"\tab", kTab8, 5, 0, U"   ab"},
      {"\xE1\x89z", kNoHigh, 0, 0, U"a       z"},
      {"\xE1\x89z", kTab8, 0, 0, U"ßëz"},
      {std::string(80, '.') + "!", kTab8, 0, 0, std::u32string(80, U'.')},
      {std::string(80, '.') + "!", kTab8, 1, 0, std::u32string(79, U'.') + U"!"},
      {"ab\fc", kNoTabs, 1, 0, U"b♀c"},
      {"short", kTab8, 5, 0, U""},
      {"short", kNoTabs, 5, 0, U""},
  };
  for (const Case& c : cases) {
    Show(c.line + "\nnext line\n", c.hshift);
    // Settings are reached through the key functions, starting from Tab 8: one press gives NoTabs,
    // two give Tab 4.
    if (c.setting == kNoTabs) NextTabSetting();
    if (c.setting == kTab4) {
      NextTabSetting();
      NextTabSetting();
    }
    if (c.setting == kNoHigh) ToggleHighBit();
    DrawText();
    EXPECT_EQ(VideoRowText(1), RowWith(c.column, c.shown)) << c.line.substr(0, 12);
    EXPECT_EQ(VideoRowAttrs(1), Repeated("1E", 80));
    // Rows after the last line are blank.
    EXPECT_EQ(VideoRowText(4), RowWith(0, U""));
  }
}

TEST_F(ViewerScreenTest, TabKeyCyclesAndStatusShowsTheOptions) {
  Show("x\n");
  struct Step {
    void (*key)();
    const char* status;  // row 24, columns 1 to 13
  };
  // The steps build on one another. The first has no key, because a fresh record starts with
  // statusDirty set and DrawStatus must write the indicators unasked. The later ones show that
  // changing one option leaves the other alone.
  const Step steps[] = {
      {nullptr,
       "      "
       " Tab 8 "},
      {NextTabSetting, "       NoTabs"},
      {NextTabSetting, "       Tab 4 "},
      {ToggleHighBit, "NoHigh Tab 4 "},
      {NextTabSetting, "NoHigh Tab 8 "},
      {ToggleHighBit, "       Tab 8 "},
  };
  for (const Step& step : steps) {
    if (step.key != nullptr) step.key();
    DrawStatus();
    EXPECT_EQ(VideoRowText(24, 1, 13), step.status);
    EXPECT_EQ(VideoRowAttrs(24, 1, 13), Repeated("70", 13));
  }
}

TEST_F(ViewerScreenTest, LineAndColumnFields) {
  Show("x\n");
  struct Case {
    std::uint64_t lineNo;
    int hshift;
    const char* row;  // row 0, columns 9 to 29
  };
  const Case cases[] = {
      {1, 0, "1        Col : 1     "},
      {1234567, 1967, "1234567  Col : 1968  "},
      {12345678, 0, "12345678 Col : 1     "},  // eight digits overrun into the blanks
      {123456789, 0, "123456789Col : 1     "},
      {1234567890, 0, "1234567K Col : 1     "},
      {18446744073709551615ull, 0, "18446744TCol : 1     "},
  };
  for (const Case& c : cases) {
    // A fresh frame for each case keeps a field from depending on the number drawn before it; the
    // next test covers that dependence.
    PutImage(ViewerFrame(), 0, 0);
    ViewerState.lineNo = c.lineNo;
    ViewerState.hshift = static_cast<std::int16_t>(c.hshift);
    DrawStatus();
    EXPECT_EQ(VideoRowText(0, 9, 21), c.row) << c.lineNo;
  }
}

TEST_F(ViewerScreenTest, AShorterLineNumberLeavesNoDigitOfTheLongerOneBehind) {
  Show("x\n");
  // One frame, numbers drawn one after the other as paging goes back and forth.
  const struct {
    std::uint64_t lineNo;
    const char* field;  // row 0, columns 9 to 17
  } steps[] = {
      {12582891, "12582891 "}, {1, "1        "},          {123456789, "123456789"},
      {9999999, "9999999  "},  {1000000000, "1000000K "}, {999999999, "999999999"},
      {22, "22       "},
  };
  for (const auto& step : steps) {
    ViewerState.lineNo = step.lineNo;
    DrawStatus();
    // Nine columns are compared because the field is padded to nine: 1 drawn after 12582891 must
    // blank seven old digits, and a nine-digit number ends right before the label at column 18.
    EXPECT_EQ(VideoRowText(0, 9, 9), step.field) << step.lineNo;
    EXPECT_EQ(VideoRowText(0, 18, 5), "Col :") << step.lineNo;
  }
}

TEST_F(ViewerScreenTest, PathOnTheStatusRow) {
  ShowViewedPath("C:\\DOCS\\README.TXT");
  EXPECT_EQ(VideoRowText(0, 31, 49), "File : C:\\DOCS\\README.TXT" + std::string(24, ' '));
  // This path has 52 characters, over the limit of 41, so three dots and the last 38 fill columns
  // 38 to 78. The comparison takes in column 79 as well, which must stay blank.
  const std::string deep = "C:\\" + std::string(40, 'D') + "\\FILE.TXT";
  PutImage(ViewerFrame(), 0, 0);
  ShowViewedPath(deep);
  EXPECT_EQ(VideoRowText(0, 38, 42), "..." + deep.substr(deep.size() - 38) + " ");
}

TEST_F(ViewerScreenTest, FrameHelpBoxAndProgressBar) {
  EXPECT_EQ(VideoRowText(0), "  Line : 1        Col : 1      File :" + std::string(43, ' '));
  EXPECT_EQ(VideoRowAttrs(0, 0, 10), "70747474747474747070");
  EXPECT_EQ(
      VideoRowText(24),
      std::string(15, ' ') + "F1·↑↓←→·PgUp·PgDn·Home·End·Esc·T·W │ Ctrl - PgUp·PgDn·←→·Home    ");
  EXPECT_EQ(VideoRowAttrs(24, 15, 6), "747470747474");
  EXPECT_EQ(VideoRowAttrs(24, 49, 4), "70707074");
  EXPECT_EQ(VideoRowAttrs(1), Repeated("1E", 80));
  EXPECT_EQ(VideoRowAttrs(23), Repeated("1E", 80));

  ShowViewerHelp();
  EXPECT_EQ(VideoRowText(3, 18, 43), "┌────────────────── Help ─────────────────┐");
  EXPECT_EQ(VideoRowText(4, 18, 43), "│     Keys              Function          │");
  EXPECT_EQ(VideoRowAttrs(4, 23, 6), "707474747470");
  EXPECT_EQ(VideoRowText(5, 18, 43), "├────────────────┬────────────────────────┤");
  EXPECT_EQ(VideoRowText(6, 18, 43), "│ Esc            │ Exit Viewer            │");
  EXPECT_EQ(VideoRowText(14, 18, 43), "│ Ctrl Right/Left│ Animated scroll        │");
  EXPECT_EQ(VideoRowText(17, 18, 43), "│ T key          │ Toggle 0/4/8 tab width │");
  EXPECT_EQ(VideoRowText(18, 18, 43), "├────────────────┴────────────────────────┤");
  EXPECT_EQ(VideoRowText(19, 18, 43), "│   Lines over 256 characters are split   │");
  EXPECT_EQ(VideoRowText(20, 18, 43), "└─────────────────────────────────────────┘");

  // The progress box covers rows 11 to 13 of the help box, so the help box is checked before this.
  ShowEndProgress();
  EXPECT_EQ(VideoRowText(11, 24, 32), "┌─────────[ Progress ]─────────┐");
  EXPECT_EQ(VideoRowText(12, 24, 32), "│┤·····························│");
  EXPECT_EQ(VideoRowAttrs(12, 24, 3), "4F4D4F");
  DrawEndProgress(10, 30);
  EXPECT_EQ(VideoRowText(12, 24, 32), "│──────────┤···················│");
  // Ten line cells from column 25 put the end mark at column 35 in the bar's colour; column 36
  // still has the image's own attribute.
  EXPECT_EQ(VideoRowAttrs(12, 35, 2), "4D4F");
  DrawEndProgress(40, 30);  // a file that grew: the bar stays inside the box
  EXPECT_EQ(VideoRowText(12, 24, 32), "│─────────────────────────────┤│");
}

}  // namespace
}  // namespace vdx
