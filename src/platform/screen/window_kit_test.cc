/*
 * Drives the window kit against a test backend and judges it by what lands in the virtual video
 * memory, read back as row text and as two hex digits per cell for attributes. The fixture sets
 * the kit up and maps four colours before each test and shuts it down afterwards, because the
 * kit's windows, stack and colour map are one global state. A typical test fills a hidden window,
 * places and shows it, then changes it and reads a strip slightly wider than the window, so that
 * stray or missing cells both show. Return codes are checked where a call should be refused.
 */
#include "platform/screen/window_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/console.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

// These are logical indices, not attributes. The values beside them hold only after SetUp has
// mapped them, since KitSetup resets the whole map to 0x07.
constexpr int kBlue = 1;   // 0x17
constexpr int kGreen = 2;  // 0x2E
constexpr int kRed = 3;    // 0x4F
constexpr int kGrey = 4;   // 0x70
// A valid index that no test maps, so it resolves to 0x07 rather than being refused.
constexpr int kUnmapped = 40;

// Takes a string, not a character, because attribute rows are compared in pairs of hex digits:
// "07" repeated 80 times is one full row.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class WindowKitTest : public ::testing::Test {
 protected:
  // The order matters: KitSetup opens the screen through the active backend, so the test backend
  // must be installed first, and the colours must come last because KitSetup clears the map.
  void SetUp() override {
    backend_ = &TestBackend::Install();
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
    KitSetColor(kBlue, 0x17);
    KitSetColor(kGreen, 0x2E);
    KitSetColor(kRed, 0x4F);
    KitSetColor(kGrey, 0x70);
  }
  // The result is ignored: if the kit is already down, KitShutdown just returns kKitNotReady.
  void TearDown() override { KitShutdown(); }

  // A hidden window with every row filled with `fill`, placed at (row, col).
  static int Filled(int rows, int cols, int colour, int row, int col, char fill) {
    // Colours are resolved when the rows are written, so the map must be set before this call. If
    // creation fails, the later calls refuse the negative handle and only the expectation reports
    // it.
    int handle = WinCreate(rows, cols, colour, 0);
    EXPECT_GT(handle, 0);
    // The string is exactly as long as the row, so each cell gets one character and none piles up
    // in the last cell.
    for (int r = 0; r < rows; ++r) WinPuts(handle, r, 0, kDefaultColour, std::string(cols, fill));
    WinPlace(handle, row, col);
    return handle;
  }

  TestBackend* backend_ = nullptr;
};

TEST_F(WindowKitTest, SetupTakesTheScreenAndClearsIt) {
  // The kit must be down first, because KitSetup opens the screen only when it is not already up.
  // The memory is dirtied after the shutdown, which clears it too, so the blanks below can only
  // come from the new set-up.
  KitShutdown();
  VideoClear(0x4E);
  VideoPutCell(5, 5, 'X', 0x1F);
  ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
  EXPECT_TRUE(KitIsUp());
  EXPECT_TRUE(backend_->ScreenOpen());
  EXPECT_FALSE(ConsoleCursorVisible());
  for (int row = 0; row < kScreenRows; ++row) {
    ASSERT_EQ(VideoRowText(row), std::string(80, ' ')) << "row " << row;
    ASSERT_EQ(VideoRowAttrs(row), Repeat("07", 80)) << "row " << row;
  }
}

TEST_F(WindowKitTest, CreatedWindowsStayHiddenUntilShown) {
  int w = Filled(2, 5, kBlue, 3, 4, 'a');
  EXPECT_FALSE(WinIsShown(w));
  EXPECT_EQ(VideoRowText(3, 4, 5), "     ");
  ASSERT_EQ(WinShow(w, 1, 0), 0);
  EXPECT_TRUE(WinIsShown(w));
  // The window covers columns 4 to 8. Reading seven cells from column 3 includes one background
  // cell on each side, which checks its position and width together.
  EXPECT_EQ(VideoRowText(3, 3, 7), " aaaaa ");
  EXPECT_EQ(VideoRowAttrs(4, 3, 7), "07171717171707");
}

TEST_F(WindowKitTest, HidingAWindowShowsWhatWasWrittenBeneathIt) {
  // A covers rows 2 to 4 and columns 2 to 11, B rows 3 to 5 and columns 5 to 14. They share rows 3
  // and 4, columns 5 to 11, where B wins because it is shown last.
  int a = Filled(3, 10, kBlue, 2, 2, 'a');
  int b = Filled(3, 10, kGreen, 3, 5, 'b');
  WinShow(a, 1, 0);
  WinShow(b, 1, 0);
  EXPECT_EQ(VideoRowText(3, 2, 13), "aaabbbbbbbbbb");

  // Row 1 of A is screen row 3: only its first three cells are uncovered.
  WinPuts(a, 1, 0, kRed, "0123456789");
  EXPECT_EQ(VideoRowText(3, 2, 13), "012bbbbbbbbbb");
  EXPECT_EQ(VideoRowAttrs(3, 2, 4), "4F4F4F2E");

  // Hiding composes B's rectangle again from the background and A's own cells. The digits written
  // while B covered them appear now because the write went to A's buffer even where the screen was
  // not touched.
  WinShow(b, 0, 0);
  EXPECT_FALSE(WinIsShown(b));
  EXPECT_EQ(VideoRowText(2, 0, 16), "  aaaaaaaaaa    ");
  EXPECT_EQ(VideoRowText(3, 0, 16), "  0123456789    ");
  EXPECT_EQ(VideoRowText(5, 0, 16), std::string(16, ' '));  // B alone was here
  EXPECT_EQ(VideoRowAttrs(5, 4, 2), "0707");

  WinShow(a, 0, 0);
  for (int row = 2; row <= 5; ++row) {
    EXPECT_EQ(VideoRowText(row, 0, 16), std::string(16, ' '));
    EXPECT_EQ(VideoRowAttrs(row, 0, 16), Repeat("07", 16));
  }
}

TEST_F(WindowKitTest, ShowingAShownWindowRaisesIt) {
  int a = Filled(1, 6, kBlue, 0, 0, 'a');
  int b = Filled(1, 6, kGreen, 0, 3, 'b');
  WinShow(a, 1, 0);
  WinShow(b, 1, 0);
  EXPECT_EQ(VideoRowText(0, 0, 10), "aaabbbbbb ");
  // WinShow takes the handle out of the stack and puts it back at the end, so the window is raised
  // and not listed twice.
  WinShow(a, 1, 0);
  EXPECT_EQ(VideoRowText(0, 0, 10), "aaaaaabbb ");
  // Now B is beneath A: writes to it show only where A does not cover it.
  WinPuts(b, 0, 0, -1, "123456");
  // B starts at column 3 and A covers columns 0 to 5, so "123" stays in B's buffer and only "456"
  // reaches columns 6 to 8.
  EXPECT_EQ(VideoRowText(0, 0, 10), "aaaaaa456 ");
  WinShow(a, 0, 0);
  EXPECT_EQ(VideoRowText(0, 0, 10), "   123456 ");
}

TEST_F(WindowKitTest, WritesAndRaisesLeaveTheRestOfTheScreenAlone) {
  // Cells drawn directly (as the console and the viewer do) survive window
  // writes, raises and hides elsewhere: nothing recomposes the whole screen.
  int a = Filled(2, 10, kBlue, 10, 10, 'a');
  int b = Filled(2, 10, kGreen, 11, 15, 'b');
  WinShow(a, 1, 0);
  WinShow(b, 1, 0);
  // This cell belongs to no window's buffer, so a recomposition reaching it would replace it with
  // a blank and nothing could bring it back.
  VideoPutCell(20, 70, 'Z', 0x4E);
  WinPuts(a, 0, 0, -1, "write");
  WinShow(a, 1, 0);
  WinScrollUp(b, 1);
  WinShow(b, 0, 0);
  // A move composes the bounding box of the old and new outlines, here rows 0 to 11 and columns 0
  // to 19. That includes the space between them but stays clear of the cell at row 20, column 70.
  WinPlace(a, 0, 0);
  EXPECT_EQ(VideoRowText(20, 70, 1), "Z");
  EXPECT_EQ(VideoRowAttrs(20, 70, 1), "4E");
  EXPECT_EQ(VideoRowText(0, 0, 10), "writeaaaaa");
  EXPECT_EQ(VideoRowText(10, 10, 10), std::string(10, ' '));  // where A was
}

TEST_F(WindowKitTest, BorderSetsDrawTheirLines) {
  struct Case {
    int set;
    const char* top;
    const char* middle;
    const char* bottom;
  };
  // VideoRowText returns the border bytes as box characters, so the expected strings hold one
  // character per screen column although each box character takes several bytes in the source.
  const Case cases[] = {
      {kBorderSingle, "┌────┐", "│xxxx│", "└────┘"},
      {kBorderDouble, "╔════╗", "║xxxx║", "╚════╝"},
      {kBorderDoubleHorizontal, "╒════╕", "│xxxx│", "╘════╛"},
      {kBorderNone, "      ", " xxxx ", "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // The cells sit at rows 5 and 6, columns 11 to 14, and the border lies outside them, at rows 4
    // and 7 and columns 10 and 15. Each pass uses up another handle, since hiding a window does
    // not free it.
    int w = Filled(2, 4, kBlue, 5, 11, 'x');
    ASSERT_EQ(WinSetBorder(w, kRed, c.set), 0);
    WinShow(w, 1, 0);
    EXPECT_EQ(VideoRowText(4, 10, 6), c.top);
    EXPECT_EQ(VideoRowText(5, 10, 6), c.middle);
    EXPECT_EQ(VideoRowText(6, 10, 6), c.middle);
    EXPECT_EQ(VideoRowText(7, 10, 6), c.bottom);
    if (c.set != kBorderNone) {
      EXPECT_EQ(VideoRowAttrs(4, 10, 6), "4F4F4F4F4F4F");
      EXPECT_EQ(VideoRowAttrs(5, 10, 6), "4F171717174F");
    }
    WinShow(w, 0, 0);
    EXPECT_EQ(VideoRowText(4, 10, 6), "      ");
  }
  int w = WinCreate(1, 1, kBlue, 0);
  // 4 and -1 lie just outside the valid sets 0 to 3. The set indexes the border table directly, so
  // it has to be refused here, before anything is drawn.
  EXPECT_EQ(WinSetBorder(w, kRed, 4), kKitBadArgument);
  EXPECT_EQ(WinSetBorder(w, kRed, -1), kKitBadArgument);
}

TEST_F(WindowKitTest, BordersAreClippedAtTheScreenEdges) {
  // The border's outer rectangle starts at row -1 and column -1. Drawing must clip it to the
  // screen first, because cell offsets are computed from row and column without a further check.
  int topLeft = Filled(2, 3, kBlue, 0, 0, 't');
  WinSetBorder(topLeft, kRed, kBorderSingle);
  int bottomRight = Filled(2, 3, kBlue, 23, 77, 'b');
  WinSetBorder(bottomRight, kRed, kBorderDouble);
  WinShow(topLeft, 1, 0);
  WinShow(bottomRight, 1, 0);
  EXPECT_EQ(VideoRowText(0, 0, 5), "ttt│ ");
  EXPECT_EQ(VideoRowText(2, 0, 5), "───┘ ");
  // The second window's border would run to row 25 and column 80, so only its top and left sides
  // fit, at row 22 and column 76.
  EXPECT_EQ(VideoRowText(22, 75, 5), " ╔═══");
  EXPECT_EQ(VideoRowText(23, 75, 5), " ║bbb");
  EXPECT_EQ(VideoRowText(24, 75, 5), " ║bbb");
  WinShow(bottomRight, 0, 0);
  EXPECT_EQ(VideoRowText(22, 75, 5), "     ");
}

TEST_F(WindowKitTest, TitlesSitOnTheBorderAfterTheCorner) {
  struct Case {
    int side;
    int place;
    const char* text;
    int row;
    const char* expected;  // screen columns 4 to 15: the corners are at 4 and 15
  };
  // The visible width is 10, so centring "abcd" gives (10 - 4) / 2 = 3 cells after the corner, and
  // "abc" gives 7 / 2 = 3 with four left on the right. At place 8 only two characters fit before
  // the corner.
  const Case cases[] = {
      {kTitleTop, 0, "ab", 2, "┌ab────────┐"},
      {kTitleTop, 3, "ab", 2, "┌───ab─────┐"},
      {kTitleBottom, 0, "[ x ]", 5, "└[ x ]─────┘"},
      {kTitleBottom, kTitleCentred, "abcd", 5, "└───abcd───┘"},
      {kTitleTop, kTitleCentred, "abc", 2, "┌───abc────┐"},  // odd: the extra cell right
      {kTitleTop, kTitleCentred, "0123456789", 2, "┌0123456789┐"},
      {kTitleTop, 0, "0123456789AB", 2, "┌0123456789┐"},  // cut off at the corner
      {kTitleTop, 8, "abcd", 2, "┌────────ab┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.place));
    int w = Filled(2, 10, kBlue, 3, 5, ' ');
    WinSetBorder(w, kRed, kBorderSingle);
    ASSERT_EQ(WinSetTitle(w, c.side, c.place, kGreen, c.text), 0);
    WinShow(w, 1, 0);
    EXPECT_EQ(VideoRowText(c.row, 4, 12), c.expected);
    // The title keeps its own colour, the rest of the border the border's.
    int first = c.place == kTitleCentred
                    ? 5 + (10 - static_cast<int>(std::string(c.text).size())) / 2
                    : 5 + c.place;
    // Reads the cell just before the title and the title's first cell. At place 0 the former is
    // the corner itself, which a title must not overwrite.
    EXPECT_EQ(VideoRowAttrs(c.row, first - 1, 2), "4F2E");
    WinShow(w, 0, 0);
  }
}

TEST_F(WindowKitTest, TitleArgumentsAreChecked) {
  int w = WinCreate(1, 10, kBlue, 0);
  EXPECT_EQ(WinSetTitle(w, 0, 0, kRed, "x"), kKitBadArgument);
  EXPECT_EQ(WinSetTitle(w, 3, 0, kRed, "x"), kKitBadArgument);
  // The only negative place accepted is kTitleCentred, which is -3.
  EXPECT_EQ(WinSetTitle(w, kTitleTop, -1, kRed, "x"), kKitBadArgument);
  EXPECT_EQ(WinSetTitle(w, kTitleTop, 0, 65, "x"), kKitBadArgument);
  // A new title on the same side replaces the old one.
  WinSetBorder(w, kRed, kBorderSingle);
  WinPlace(w, 1, 1);
  WinSetTitle(w, kTitleTop, 0, kRed, "first");
  WinShow(w, 1, 0);
  // On a shown window this composes the outline again, border first and title after it, so the
  // last two letters of the longer old title give way to border characters.
  WinSetTitle(w, kTitleTop, 0, kRed, "2nd");
  EXPECT_EQ(VideoRowText(0, 0, 12), "┌2nd───────┐");
}

TEST_F(WindowKitTest, TallWindowShowsItsViewAndScrollsTo) {
  // The help text's shape: 293 rows of which 21 are visible.
  int help = WinCreate(293, 76, kGrey, 0);
  // The rows are written while the window is hidden and mostly outside any view, since writes are
  // checked against the buffer and not the viewport.
  for (int i = 0; i < 293; ++i) WinPrintf(help, i, 0, -1, "line %d", i);
  ASSERT_EQ(WinSetView(help, 21, 76, 0, 0), 0);
  WinPlace(help, 2, 2);
  WinSetBorder(help, kGreen, kBorderDoubleHorizontal);
  WinSetTitle(help, kTitleBottom, kTitleCentred, kGreen, "[ footer ]");
  WinShow(help, 1, 0);
  EXPECT_EQ(VideoRowText(1, 1, 3), "╒══");
  EXPECT_EQ(VideoRowText(2, 1, 9), "│line 0  ");
  // The view starts at screen row 2 and holds 21 rows, so its last one is screen row 22, showing
  // buffer row 20.
  EXPECT_EQ(VideoRowText(22, 2, 8), "line 20 ");
  EXPECT_EQ(VideoRowText(23, 34, 12), "═[ footer ]═");  // (76 - 10) / 2 = 33 after the corner

  // 272 is the last origin allowed, 293 - 21, and puts buffer row 292 on the bottom line.
  // Scrolling redraws only the visible cells, so the footer on the border must survive it.
  ASSERT_EQ(WinScrollTo(help, 272, 0), 0);
  EXPECT_EQ(VideoRowText(2, 2, 8), "line 272");
  EXPECT_EQ(VideoRowText(22, 2, 8), "line 292");
  EXPECT_EQ(VideoRowText(23, 34, 12), "═[ footer ]═");

  // Past the end of the buffer: refused, the view stays.
  EXPECT_EQ(WinScrollTo(help, 273, 0), kKitBadArgument);
  // The view is as wide as the buffer, 76 columns, so 0 is the only column origin that fits.
  EXPECT_EQ(WinScrollTo(help, 0, 1), kKitBadArgument);
  EXPECT_EQ(WinScrollTo(help, -1, 0), kKitBadArgument);
  EXPECT_EQ(VideoRowText(2, 2, 8), "line 272");

  WinScrollTo(help, 0, 0);
  EXPECT_EQ(VideoRowText(2, 2, 8), "line 0  ");
  WinShow(help, 0, 0);
  EXPECT_EQ(VideoRowText(2, 2, 8), "        ");
}

TEST_F(WindowKitTest, ViewportStartsAsWhatFitsAndChecksItsArguments) {
  // The buffer is larger than the screen both ways, so the view is cut to 25 x 80.
  int big = Filled(30, 90, kBlue, 0, 0, 'x');
  WinShow(big, 1, 0);
  EXPECT_EQ(VideoRowText(24, 78, 2), "xx");
  int w = WinCreate(10, 10, kBlue, 0);
  struct Case {
    int rows, cols, originRow, originCol;
  };
  // Each case breaks one rule on a 10 x 10 buffer: an empty view, a view larger than the buffer,
  // or an origin outside it. With 5 visible rows the origin may be at most 10 - 5 = 5, so 6 is
  // refused and the 5, 5, 5, 5 view below just fits.
  for (const Case& c : {Case{0, 5, 0, 0}, Case{5, 0, 0, 0}, Case{11, 5, 0, 0}, Case{5, 11, 0, 0},
                        Case{5, 5, 6, 0}, Case{5, 5, 0, 6}, Case{5, 5, -1, 0}}) {
    EXPECT_EQ(WinSetView(w, c.rows, c.cols, c.originRow, c.originCol), kKitBadArgument);
  }
  EXPECT_EQ(WinSetView(w, 5, 5, 5, 5), 0);
}

TEST_F(WindowKitTest, ReviewingAShownWindowRedrawsBothOutlines) {
  int w = WinCreate(4, 4, kBlue, 0);
  for (int r = 0; r < 4; ++r) WinPrintf(w, r, 0, -1, "%d%d%d%d", r, r, r, r);
  WinShow(w, 1, 0);
  // The view shrinks to buffer rows 1 and 2, columns 1 and 2, still drawn from the same screen
  // position. The cells it no longer covers turn blank because the old outline is composed again
  // too.
  WinSetView(w, 2, 2, 1, 1);
  EXPECT_EQ(VideoRowText(0, 0, 5), "11   ");
  EXPECT_EQ(VideoRowText(1, 0, 5), "22   ");
  EXPECT_EQ(VideoRowText(2, 0, 5), "     ");
  WinPlace(w, 10, 10);
  EXPECT_EQ(VideoRowText(0, 0, 5), "     ");
  EXPECT_EQ(VideoRowText(10, 9, 4), " 11 ");
}

TEST_F(WindowKitTest, ScrollingMovesRowsAndBringsInBlanks) {
  struct Step {
    bool up;
    int lines;
    const char* column0;  // first character of each screen row
  };
  // The steps build on each other, starting from "0123": up 1 gives "123 ", then down 2 gives "
  // 12". Rows pushed out are lost, which is why down 1 leaves just "1", and 9 is cut to the 4 rows
  // there are, which empties the window.
  const Step steps[] = {
      {true, 1, "123 "},  {false, 2, "  12"}, {true, 0, "  12"},
      {false, 1, "   1"}, {true, 9, "    "},
  };
  int w = WinCreate(4, 3, kBlue, 0);
  for (int r = 0; r < 4; ++r) WinPrintf(w, r, 0, -1, "%dab", r);
  WinPlace(w, 0, 0);
  WinShow(w, 1, 0);
  // A window above the scrolled one stays on top.
  int cover = Filled(1, 2, kRed, 1, 1, '#');
  WinShow(cover, 1, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.up ? "up " : "down ") + std::to_string(step.lines));
    ASSERT_EQ(step.up ? WinScrollUp(w, step.lines) : WinScrollDown(w, step.lines), 0);
    std::string column0;
    // Column 0 is read because the covering window lies on columns 1 and 2 of row 1 and leaves it
    // free.
    for (int row = 0; row < 4; ++row) column0 += VideoRowText(row, 0, 1);
    EXPECT_EQ(column0, step.column0);
    EXPECT_EQ(VideoRowText(1, 1, 2), "##");
  }
  // Rows that came in are blanks in the window's colour.
  EXPECT_EQ(VideoRowAttrs(3, 0, 3), "171717");
  EXPECT_EQ(WinScrollUp(w, -1), kKitBadArgument);
  EXPECT_EQ(WinScrollDown(w, -1), kKitBadArgument);
}

TEST_F(WindowKitTest, WritesPastTheLastColumnLandInTheLastCell) {
  int w = Filled(1, 10, kBlue, 0, 0, '.');
  WinShow(w, 1, 0);
  // Columns 7 and 8 take "a" and "b"; "c" to "f" all go to column 9, each replacing the one
  // before, so "f" remains.
  WinPuts(w, 0, 7, -1, "abcdef");
  EXPECT_EQ(VideoRowText(0, 0, 11), ".......abf ");
  WinPutc(w, 0, 9, kRed, 'Q');
  EXPECT_EQ(VideoRowText(0, 9, 2), "Q ");
  EXPECT_EQ(VideoRowAttrs(0, 9, 2), "4F07");
  // Formatting has no length limit; the end of a long text stays visible.
  std::string longText(500, '-');
  longText.back() = 'Z';
  WinPrintf(w, 0, 0, -1, "%s", longText.c_str());
  EXPECT_EQ(VideoRowText(0, 0, 10), "---------Z");
  WinPrintf(w, 0, 0, -1, "%-5s|%3d", "ab", 7);
  // The formatted text is nine characters long, so the tenth cell keeps the Z: a write does not
  // pad or clear the rest of the row.
  EXPECT_EQ(VideoRowText(0, 0, 10), "ab   |  7Z");
}

TEST_F(WindowKitTest, WritesStartingOutsideTheWindowDoNothing) {
  int w = Filled(2, 10, kBlue, 0, 0, '.');
  // The buffer has two rows and the view one. This separates a start outside the buffer, which is
  // refused, from one outside the view, which is stored.
  WinSetView(w, 1, 10, 0, 0);
  WinShow(w, 1, 0);
  struct Case {
    int row, col;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, -1}, Case{2, 0}, Case{0, 10}, Case{5, 5}}) {
    EXPECT_EQ(WinPuts(w, c.row, c.col, -1, "XY"), kKitBadArgument);
    EXPECT_EQ(WinPutc(w, c.row, c.col, -1, 'X'), kKitBadArgument);
    EXPECT_EQ(WinRecolor(w, c.row, c.col, kRed, "XY"), kKitBadArgument);
  }
  EXPECT_EQ(VideoRowText(0, 0, 11), ".......... ");
  EXPECT_EQ(VideoRowText(1, 0, 11), std::string(11, ' '));
  // Row 1 exists but is outside the view: written, not shown until scrolled to.
  EXPECT_EQ(WinPuts(w, 1, 0, -1, "hidden"), 0);
  EXPECT_EQ(VideoRowText(1, 0, 6), "      ");
  WinScrollTo(w, 1, 0);
  EXPECT_EQ(VideoRowText(0, 0, 6), "hidden");
}

TEST_F(WindowKitTest, RecolourKeepsTheCharacters) {
  int w = Filled(1, 6, kBlue, 0, 0, 'r');
  WinPuts(w, 0, 0, -1, "abcdef");
  WinShow(w, 1, 0);
  // Only the length of the text counts: three characters recolour columns 1 to 3, and the letters
  // themselves are ignored.
  ASSERT_EQ(WinRecolor(w, 0, 1, kRed, "xyz"), 0);
  EXPECT_EQ(VideoRowText(0, 0, 6), "abcdef");
  EXPECT_EQ(VideoRowAttrs(0, 0, 6), "174F4F4F1717");
  WinRecolor(w, 0, 4, kGreen, "12345");  // past the end: the last cell
  EXPECT_EQ(VideoRowAttrs(0, 0, 6), "174F4F4F2E2E");
  EXPECT_EQ(VideoRowText(0, 0, 6), "abcdef");
}

TEST_F(WindowKitTest, ColoursMapWhenWrittenAndDefaultToTheWindowColour) {
  int w = WinCreate(1, 8, kBlue, 0);
  WinShow(w, 1, 0);
  WinPuts(w, 0, 0, kDefaultColour, "d");
  WinPuts(w, 0, 1, kRed, "r");
  WinPuts(w, 0, 2, kUnmapped, "u");
  // The fourth cell was not written and still has the blue given to the blanks at creation.
  EXPECT_EQ(VideoRowAttrs(0, 0, 4), "174F0717");
  EXPECT_EQ(KitColourAttribute(kUnmapped), 0x07);
  EXPECT_EQ(KitColourAttribute(kRed), 0x4F);

  // Cells keep the attribute their colour had; new writes take the new one.
  KitSetColor(kRed, 0x5E);
  EXPECT_EQ(VideoRowAttrs(0, 1, 1), "4F");
  WinPuts(w, 0, 3, kRed, "n");
  EXPECT_EQ(VideoRowAttrs(0, 3, 1), "5E");
  EXPECT_EQ(KitColourAttribute(kRed), 0x5E);

  // A window made before its colour is mapped is blank in 0x07.
  int early = WinCreate(1, 2, 50, 0);
  WinPlace(early, 5, 0);
  KitSetColor(50, 0x1E);
  WinShow(early, 1, 0);
  EXPECT_EQ(VideoRowAttrs(5, 0, 2), "0707");
  // The window stores its colour index, not an attribute, so clearing looks the index up again and
  // picks up the mapping made after creation.
  WinClear(early);
  EXPECT_EQ(VideoRowAttrs(5, 0, 2), "1E1E");

  // -1 is left out because writes and borders take it as the window's default colour.
  for (int bad : {0, -2, 65}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(WinPuts(w, 0, 0, bad, "x"), kKitBadArgument);
    EXPECT_EQ(WinCreate(1, 1, bad, 0), kKitBadArgument);
    EXPECT_EQ(WinSetBorder(w, bad, kBorderSingle), kKitBadArgument);
    EXPECT_EQ(KitSetColor(bad, 0x1E), kKitBadArgument);
    EXPECT_EQ(KitColourAttribute(bad), 0x07);
  }
  EXPECT_EQ(VideoRowText(0, 0, 4), "drun");
}

TEST_F(WindowKitTest, ClearBlanksTheWindowInItsColour) {
  int w = Filled(2, 4, kGreen, 0, 0, 'c');
  WinPuts(w, 0, 0, kRed, "rr");
  WinShow(w, 1, 0);
  // Clearing uses the window's own colour, so the red of the last write does not linger.
  ASSERT_EQ(WinClear(w), 0);
  EXPECT_EQ(VideoRowText(0, 0, 4), "    ");
  EXPECT_EQ(VideoRowAttrs(0, 0, 4), "2E2E2E2E");
  EXPECT_EQ(VideoRowAttrs(1, 0, 4), "2E2E2E2E");
}

TEST_F(WindowKitTest, TenWindowsAtMost) {
  // Creation takes the lowest free slot, so a fresh kit hands out 1 to 10 in order.
  for (int i = 1; i <= kMaxWindows; ++i) EXPECT_EQ(WinCreate(1, 1, kBlue, 0), i);
  EXPECT_EQ(WinCreate(1, 1, kBlue, 0), kKitNoRoom);
  for (int bad : {0, -1, 11}) {
    EXPECT_EQ(WinShow(bad, 1, 0), kKitBadHandle);
    EXPECT_EQ(WinPuts(bad, 0, 0, -1, "x"), kKitBadHandle);
    EXPECT_FALSE(WinIsShown(bad));
  }
  struct Size {
    int rows, cols;
  };
  // Shutting down frees all ten slots, so the refusals below can come only from the sizes.
  KitShutdown();
  KitSetup(-1, 3, 10, 1);
  for (const Size& s : {Size{0, 1}, Size{1, 0}, Size{-1, 5}, Size{1, 100000}}) {
    EXPECT_EQ(WinCreate(s.rows, s.cols, kBlue, 0), kKitBadArgument);
  }
}

TEST_F(WindowKitTest, ShutdownDestroysEverything) {
  int w = Filled(2, 5, kBlue, 3, 3, 's');
  WinShow(w, 1, 0);
  CursorOn();
  ASSERT_EQ(KitShutdown(), 0);
  EXPECT_FALSE(KitIsUp());
  EXPECT_FALSE(backend_->ScreenOpen());
  EXPECT_FALSE(WinIsShown(w));
  EXPECT_EQ(VideoRowText(3, 0, 10), std::string(10, ' '));
  EXPECT_EQ(VideoRowAttrs(3, 3, 1), "07");
  // The kit's state is checked before the handle, so a stale handle reports kKitNotReady and not
  // kKitBadHandle.
  EXPECT_EQ(WinPuts(w, 0, 0, -1, "x"), kKitNotReady);
  EXPECT_EQ(WinCreate(1, 1, kBlue, 0), kKitNotReady);
  EXPECT_EQ(KitSetColor(kBlue, 0x1E), kKitNotReady);
  EXPECT_EQ(CursorOn(), kKitNotReady);
  // A second shutdown returns early, before it would close the backend's screen again.
  EXPECT_EQ(KitShutdown(), kKitNotReady);

  // Console output goes to standard output again.
  ConPuts("after");
  EXPECT_EQ(backend_->Stdout(), "after");

  // A new set-up starts from nothing: handles from 1, colours unmapped.
  ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
  EXPECT_EQ(KitColourAttribute(kBlue), 0x07);
  EXPECT_EQ(WinCreate(1, 1, kBlue, 0), 1);
  EXPECT_FALSE(WinIsShown(1));
}

TEST_F(WindowKitTest, CursorOnAndOffFollowTheConsoleCursor) {
  EXPECT_FALSE(ConsoleCursorVisible());
  // The console counts columns and rows from 1, column first, while the screen position counts
  // from 0, row first: (10, 5) becomes row 4, column 9. CursorOn changes only the visibility.
  ConGotoXY(10, 5);
  ASSERT_EQ(CursorOn(), 0);
  EXPECT_TRUE(ConsoleCursorVisible());
  int row, col;
  ConsoleCursorScreenPosition(row, col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 9);
  ASSERT_EQ(CursorOff(), 0);
  EXPECT_FALSE(ConsoleCursorVisible());
}

}  // namespace
}  // namespace vdx
