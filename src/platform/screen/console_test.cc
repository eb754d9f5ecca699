/*
 * Drives the console in its two modes against a test backend and checks every effect through what
 * lands in the video memory or in the captured standard output. One fixture brings the window kit
 * up before each test, so text becomes cells; the other leaves it down, so text, colours and
 * cursor moves become a byte stream. The console is shared state that outlives a test object, so
 * each test relies on the backend installation to reset it. Stream tests start over with a fresh
 * backend for each file or terminal case and compare the exact bytes.
 */
#include "platform/screen/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/process.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/screen/window_kit.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

// ---- Screen mode: the kit is up ---------------------------------------------

class ScreenConsoleTest : public ::testing::Test {
 protected:
  // The backend goes in first because installing it resets the screen state, kit included; a
  // KitSetup done earlier would be undone. KitSetup also leaves the cursor hidden, so tests that
  // need it shown call CursorOn.
  void SetUp() override {
    backend_ = &TestBackend::Install();
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
  }
  void TearDown() override { KitShutdown(); }

  TestBackend* backend_ = nullptr;
};

// The BIOS cursor shape service shows and hides the console's cursor.
TEST_F(ScreenConsoleTest, CursorShapeHidesAndShowsTheCursor) {
  CursorOn();
  const std::uint16_t shown = BiosGetCursorShape();
  // The start scan line is the high byte, so a start of 0x20 appears as bit 0x2000 of the shape.
  EXPECT_EQ(shown & 0x2000, 0);

  BiosSetCursorShape(0x2000);
  EXPECT_FALSE(ConsoleCursorVisible());
  EXPECT_EQ(BiosGetCursorShape() & 0x2000, 0x2000);

  BiosSetCursorShape(shown);
  EXPECT_TRUE(ConsoleCursorVisible());
  EXPECT_EQ(BiosGetCursorShape(), shown);

  // The kit hiding the cursor shows in the shape too, so that saving and
  // restoring the shape keeps the cursor hidden.
  CursorOff();
  const std::uint16_t saved = BiosGetCursorShape();
  BiosSetCursorShape(0x2000);
  BiosSetCursorShape(saved);
  EXPECT_FALSE(ConsoleCursorVisible());
}

TEST_F(ScreenConsoleTest, WindowAndPositionsCountFromOne) {
  ConWindow(10, 5, 20, 8);  // screen columns 9-19, rows 4-7 counted from 0
  EXPECT_EQ(ConWhereX(), 1);
  EXPECT_EQ(ConWhereY(), 1);
  ConGotoXY(3, 2);
  ConPuts("ab");
  // Window row 2 is screen row 5 and window column 3 is screen column 11, counted from 0. Reading
  // from column 10 takes in the blank on either side.
  EXPECT_EQ(VideoRowText(5, 10, 4), " ab ");
  EXPECT_EQ(ConWhereX(), 5);
  EXPECT_EQ(ConWhereY(), 2);

  struct Position {
    int x, y;
  };
  // The window is 11 columns by 4 rows, so 12 and 5 are the first values past its edges, and 0 is
  // the first before them.
  for (const Position& p : {Position{0, 1}, Position{12, 1}, Position{1, 0}, Position{1, 5}}) {
    ConGotoXY(p.x, p.y);
    EXPECT_EQ(ConWhereX(), 5);
    EXPECT_EQ(ConWhereY(), 2);
  }
  struct Window {
    int left, top, right, bottom;
  };
  for (const Window& w : {Window{0, 1, 10, 10}, Window{10, 1, 9, 10}, Window{1, 1, 81, 25},
                          Window{1, 1, 80, 26}, Window{1, 5, 80, 4}}) {
    ConWindow(w.left, w.top, w.right, w.bottom);
    // An accepted rectangle would send the cursor to 1,1, so a column still at 5 shows that the
    // call was ignored.
    EXPECT_EQ(ConWhereX(), 5);
  }
  ConGotoXY(11, 4);  // still the old window: its bottom-right corner
  EXPECT_EQ(ConWhereX(), 11);
}

TEST_F(ScreenConsoleTest, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  ConWindow(10, 5, 20, 8);
  // Two marker cells just outside the window; scrolling inside it must leave both alone.
  VideoPutCell(4, 8, 'L', 0x4E);  // left of the window
  VideoPutCell(8, 9, 'B', 0x4E);  // below it
  ConTextAttr(0x1E);
  ConGotoXY(10, 1);
  // Columns 10 and 11 take "a" and "b", which are screen columns 18 and 19; "c" wraps to column 1
  // of the next row.
  ConPuts("abc");
  EXPECT_EQ(VideoRowText(4, 18, 2), "ab");
  EXPECT_EQ(VideoRowText(5, 9, 2), "c ");
  EXPECT_EQ(ConWhereX(), 2);
  EXPECT_EQ(ConWhereY(), 2);

  ConGotoXY(1, 4);
  // The window scrolls as soon as its last cell is filled, not when the next character arrives.
  // The full line moves from screen row 7 to 6, the "c" from row 5 to 4, and a blank row in the
  // current attribute comes in below.
  ConPuts("0123456789X");  // fills the bottom line: the window scrolls
  EXPECT_EQ(VideoRowText(6, 9, 11), "0123456789X");
  EXPECT_EQ(VideoRowText(4, 9, 11), "c          ");
  EXPECT_EQ(VideoRowAttrs(7, 9, 2), "1E1E");
  ConPuts("Y");
  EXPECT_EQ(VideoRowText(7, 9, 11), "Y          ");
  EXPECT_EQ(ConWhereY(), 4);
  EXPECT_EQ(VideoRowText(4, 8, 1), "L");
  EXPECT_EQ(VideoRowText(8, 9, 1), "B");
}

TEST_F(ScreenConsoleTest, LineFeedKeepsTheColumnAndReturnGoesToColumnOne) {
  ConGotoXY(5, 2);
  // "ab" ends at column 7, where the bare line feed leaves "cd" one row down. The carriage return
  // then makes "ef" start at column 1.
  ConPuts("ab\ncd\r\nef");
  EXPECT_EQ(VideoRowText(1, 4, 2), "ab");
  EXPECT_EQ(VideoRowText(2, 6, 2), "cd");
  EXPECT_EQ(VideoRowText(3, 0, 2), "ef");
  ConPuts("\a");
  EXPECT_EQ(backend_->BellCount(), 1);
  EXPECT_EQ(ConWhereX(), 3);
  EXPECT_TRUE(backend_->Stdout().empty());
}

TEST_F(ScreenConsoleTest, AttributesChangeByParts) {
  struct Step {
    void (*change)();
    std::uint8_t attr;
  };
  // The steps build on each other. A foreground is cut to four bits, so 0x12 acts as 2. A
  // background is cut to three bits and leaves the top bit of the attribute alone: 9 acts as 1 and
  // turns 0xA2 into 0x92.
  const Step steps[] = {
      {[] { ConTextColor(14); }, 0x0E},   {[] { ConTextBackground(1); }, 0x1E},
      {[] { ConTextAttr(0x9F); }, 0x9F},  {[] { ConTextBackground(2); }, 0xAF},
      {[] { ConTextColor(0x12); }, 0xA2}, {[] { ConTextBackground(9); }, 0x92},
  };
  ConTextAttr(0x07);
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(ConGetTextAttr(), step.attr);
  }
  ConPutch(0xDB);
  EXPECT_EQ(VideoRowText(0, 0, 1), "█");
  EXPECT_EQ(VideoRowAttrs(0, 0, 1), "92");
}

TEST_F(ScreenConsoleTest, ClearFillsOnlyTheWindow) {
  ConTextAttr(0x3F);
  ConWindow(3, 2, 5, 3);
  // The cursor leaves 1,1 first, so that its return there can be seen.
  ConGotoXY(2, 2);
  ConClrScr();
  EXPECT_EQ(ConWhereX(), 1);
  EXPECT_EQ(ConWhereY(), 1);
  EXPECT_EQ(VideoRowAttrs(0, 1, 5), "0707070707");
  // The window covers screen columns 2 to 4; reading five cells from column 1 includes one
  // untouched cell on each side.
  EXPECT_EQ(VideoRowAttrs(1, 1, 5), "073F3F3F07");
  EXPECT_EQ(VideoRowAttrs(2, 1, 5), "073F3F3F07");
  EXPECT_EQ(VideoRowAttrs(3, 1, 5), "0707070707");
}

TEST_F(ScreenConsoleTest, SavedCellsGoBackExactly) {
  ConTextAttr(0x1E);
  for (int y = 1; y <= 25; ++y) {
    ConGotoXY(1, y);
    // Two digits and 77 letters make 79 characters, one short of the row, so row 25 does not wrap
    // and scroll the screen.
    ConPrintf("%02d%s", y, std::string(77, 'a' + y % 26).c_str());
  }
  std::vector<std::uint8_t> before(VideoMemory(), VideoMemory() + kVideoBytes);

  // The mask dialog's area: columns 25-54, rows 7-16.
  std::vector<std::uint8_t> saved(30 * 10 * 2);
  ASSERT_TRUE(ConGetText(25, 7, 54, 16, saved.data()));
  // Row 7, column 25 counted from 1 is row 6, column 24 in the video memory.
  EXPECT_EQ(saved[0], VideoCharAt(6, 24));
  EXPECT_EQ(saved[1], 0x1E);
  // A row of the rectangle is 30 cells of two bytes, so the second one starts at byte 60.
  EXPECT_EQ(saved[60], VideoCharAt(7, 24));  // the next row follows the first

  std::vector<std::uint8_t> image(30 * 10 * 2, 0x4F);
  ASSERT_TRUE(ConPutText(25, 7, 54, 16, image.data()));
  EXPECT_EQ(VideoRowAttrs(6, 23, 3), "1E4F4F");
  ASSERT_TRUE(ConPutText(25, 7, 54, 16, saved.data()));
  EXPECT_EQ(std::vector<std::uint8_t>(VideoMemory(), VideoMemory() + kVideoBytes), before);

  struct Rect {
    int left, top, right, bottom;
  };
  // In turn: left edge at 0, left past right, right edge at 81, row 26, and top below bottom. The
  // comparison after the loop shows that the refused writes changed no cell.
  for (const Rect& r : {Rect{0, 1, 10, 1}, Rect{5, 1, 4, 1}, Rect{1, 1, 81, 1}, Rect{1, 26, 1, 26},
                        Rect{1, 3, 1, 2}}) {
    EXPECT_FALSE(ConGetText(r.left, r.top, r.right, r.bottom, saved.data()));
    EXPECT_FALSE(ConPutText(r.left, r.top, r.right, r.bottom, image.data()));
  }
  EXPECT_EQ(std::vector<std::uint8_t>(VideoMemory(), VideoMemory() + kVideoBytes), before);
}

TEST_F(ScreenConsoleTest, FormattedTextHasNoLengthLimit) {
  std::string text(300, 'x');
  text.back() = 'E';
  EXPECT_EQ(ConPrintf("%s", text.c_str()), 300);
  EXPECT_EQ(VideoRowText(2, 79, 1), "x");
  EXPECT_EQ(VideoRowText(3, 57, 4), "xxE ");  // 300 = 3 x 80 + 60
}

TEST_F(ScreenConsoleTest, ShownCursorFollowsTheConsole) {
  CursorOn();
  ConGotoXY(3, 4);
  int row, col;
  ConsoleCursorScreenPosition(row, col);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 2);
  ConPuts("ab");
  ConsoleCursorScreenPosition(row, col);
  EXPECT_EQ(col, 4);
}

// ---- Standard-output mode: before the kit and after it ----------------------

class StdoutConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = &TestBackend::Install(); }
  void TearDown() override { ConsoleForceStdoutTerminal(-1); }

  // A fresh program writing to a file (false) or a terminal (true).
  void Fresh(bool terminal) {
    backend_ = &TestBackend::Install();
    // This has to follow the installation, which resets the console and with it any forced answer.
    ConsoleForceStdoutTerminal(terminal ? 1 : 0);
  }
  const std::string& Out() const { return backend_->Stdout(); }

  TestBackend* backend_ = nullptr;
};

// Blanks that bring the cursor from column 1 to 35, where an 11-character banner is centred: (80 -
// 11) / 2 + 1 = 35.
const std::string k34Blanks(34, ' ');

TEST_F(StdoutConsoleTest, ExitBannerAfterTheTimingMessage) {
  struct Case {
    bool terminal;
    std::string expected;
  };
  // The position tracked before the kit came up is still in force after it. ConWindow therefore
  // goes back 16 columns, the length of the message, on a terminal, and starts a new line in a
  // file. In the file the clear then adds nothing, because the line is already empty.
  const Case cases[] = {
      {false, "Timing system...\n" + k34Blanks + " VDX v1.51 \n\n"},
      {true, "Timing system...\x1b[16D\x1b[0;97;40m\x1b[H\x1b[2J\x1b[0m" + k34Blanks +
                 "\x1b[0;97;44m VDX v1.51 \x1b[0m\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal ? "terminal" : "file");
    Fresh(c.terminal);
    ConTextAttr(0x07);
    ConPuts("Timing system...");
    EXPECT_EQ(Out(), "Timing system...");
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
    ConPuts("on the screen, not on standard output");
    ASSERT_EQ(KitShutdown(), 0);

    ConWindow(1, 1, 80, 25);
    ConTextAttr(0x0F);
    ConClrScr();
    ConTextAttr(0x1F);
    ConGotoXY(35, 1);
    ConPuts(" VDX v1.51 ");
    ConTextAttr(0x07);
    // Going from row 1 to column 1 of row 3 takes two line ends, with no move to the left.
    ConGotoXY(1, 3);
    EXPECT_EQ(Out(), c.expected);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
  }
}

TEST_F(StdoutConsoleTest, UsageScreenMixesPlainTextAndTheBanner) {
  const std::string usage = "\n\nUsage: VDX [options]\n";
  struct Case {
    bool terminal;
    std::string expected;
  };
  const Case cases[] = {
      {false, "\n" + k34Blanks + " VDX v1.51 " + usage + "User aborted."},
      {true,
       "\n" + k34Blanks + "\x1b[0;97;44m VDX v1.51 \x1b[0m" + usage + "\x1b[0;97;40mUser aborted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal ? "terminal" : "file");
    Fresh(c.terminal);
    StdoutWrite("\n");
    std::uint8_t saved = ConGetTextAttr();
    ConTextAttr(0x1F);
    // The row comes from the tracked position, which counts the line end StdoutWrite has just
    // sent: row 2.
    ConGotoXY((80 - 11) / 2 + 1, ConWhereY());
    ConPuts(" VDX v1.51 ");
    ConTextAttr(saved);
    StdoutWrite(usage);
    ConTextAttr(0x0F);
    ConPuts("User aborted.");
    ConTextAttr(saved);
    EXPECT_EQ(Out(), c.expected);
    // Row 2 plus the three line ends of the usage text gives row 5, and 13 characters of text
    // leave the cursor at column 14.
    EXPECT_EQ(ConWhereY(), 5);
    EXPECT_EQ(ConWhereX(), 14);
  }
}

TEST_F(StdoutConsoleTest, CursorMovesBecomeBlanksLineEndsOrSequences) {
  struct Case {
    int fromX, fromY;
    const char* text;
    int x, y;
    const char* file;
    const char* terminal;
  };
  // A file cannot go back, so a move up or to the left becomes a line end and blanks up to the
  // target column; a terminal gets cursor sequences instead. From column 4 to column 2 that is a
  // line end and one blank, or two columns back.
  const Case cases[] = {
      {1, 1, "abc", 10, 1, "      ", "      "},
      {1, 1, "abc", 2, 3, "\n\n ", "\n\n "},
      {1, 1, "abc", 4, 1, "", ""},
      {1, 1, "abc", 2, 1, "\n ", "\x1b[2D"},
      {1, 3, "de", 5, 1, "\n    ", "\x1b[2A\x1b[2C"},
      {1, 3, "de", 1, 2, "\n", "\x1b[1A\x1b[2D"},
      {1, 3, "", 1, 1, "", "\x1b[2A"},  // already at the start of a line
      {1, 1, "abc", 0, 1, "", ""},      // outside the window: ignored
      {1, 1, "abc", 81, 1, "", ""},
      {1, 1, "abc", 1, 26, "", ""},
  };
  for (bool terminal : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(terminal ? "terminal " : "file ") + c.text + " to " +
                   std::to_string(c.x) + "," + std::to_string(c.y));
      Fresh(terminal);
      ConGotoXY(c.fromX, c.fromY);
      ConPuts(c.text);
      // Output up to here belongs to the setup; the comparison looks at the move alone.
      std::size_t mark = Out().size();
      int whereX = ConWhereX();
      int whereY = ConWhereY();
      ConGotoXY(c.x, c.y);
      EXPECT_EQ(Out().substr(mark), terminal ? c.terminal : c.file);
      bool valid = c.x >= 1 && c.x <= 80 && c.y >= 1 && c.y <= 25;
      // The tracked position takes the requested values even in a file, where the text itself
      // could not move up.
      EXPECT_EQ(ConWhereX(), valid ? c.x : whereX);
      EXPECT_EQ(ConWhereY(), valid ? c.y : whereY);
    }
  }
}

TEST_F(StdoutConsoleTest, PositionsAreRelativeToTheConsoleWindow) {
  Fresh(false);
  ConWindow(11, 3, 80, 25);
  EXPECT_EQ(Out(), "\n\n" + std::string(10, ' '));
  EXPECT_EQ(ConWhereX(), 1);
  EXPECT_EQ(ConWhereY(), 1);
  ConGotoXY(3, 2);
  ConPuts("x");
  // Window position 3,2 is screen column 13, row 4: one line end from row 3, then 12 blanks.
  EXPECT_EQ(Out(), "\n\n" + std::string(10, ' ') + "\n" + std::string(12, ' ') + "x");
}

TEST_F(StdoutConsoleTest, ColoursBecomeSgrSequencesOnlyOnATerminal) {
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  };
  // The attribute has blue in bit 0 and red in bit 2, and terminal colour numbers have them the
  // other way round, so background 1 becomes 44 and background 4 becomes 41. Foregrounds from 8 up
  // use the 90s, and the attribute's top bit adds the blink code 5.
  const Case cases[] = {
      {0x1F, "\x1b[0;97;44m"},   {0x4E, "\x1b[0;93;41m"}, {0x70, "\x1b[0;30;47m"},
      {0x0C, "\x1b[0;91;40m"},   {0x06, "\x1b[0;33;40m"}, {0x31, "\x1b[0;34;46m"},
      {0x5A, "\x1b[0;92;45m"},   {0x00, "\x1b[0;30;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x9E, "\x1b[0;5;93;44m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    Fresh(true);
    ConTextAttr(c.attr);
    EXPECT_EQ(Out(), "");  // nothing until text shows the colour
    ConPuts("x");
    // 0x07 counts as the terminal's own colours and is sent as a plain reset.
    ConTextAttr(0x07);
    ConPuts("y");
    EXPECT_EQ(Out(), std::string(c.sgr) + "x\x1b[0my");
    Fresh(false);
    ConTextAttr(c.attr);
    ConPuts("x");
    EXPECT_EQ(Out(), "x");
  }
}

TEST_F(StdoutConsoleTest, OnlyTheLastColourBeforeTextIsSent) {
  Fresh(true);
  ConTextAttr(0x1F);
  ConTextAttr(0x4E);
  ConPuts("x");
  ConTextAttr(0x4E);
  ConPuts("y");
  // Setting the two halves separately gives 0x4E again, so no new sequence goes out.
  ConTextColor(0x0E);
  ConTextBackground(4);
  ConPuts("z");
  EXPECT_EQ(Out(), "\x1b[0;93;41mxyz");
  // Line ends go out in the default colours; the colour comes back for text.
  ConPuts("\nw");
  EXPECT_EQ(Out(), "\x1b[0;93;41mxyz\x1b[0m\n\x1b[0;93;41mw");
  ConsoleFinishOutput();
  EXPECT_EQ(Out(), "\x1b[0;93;41mxyz\x1b[0m\n\x1b[0;93;41mw\x1b[0m");
  // A second call finds the default colours already in force and writes nothing.
  ConsoleFinishOutput();
  EXPECT_EQ(Out(), "\x1b[0;93;41mxyz\x1b[0m\n\x1b[0;93;41mw\x1b[0m");
}

// Thrown in place of ending the process, so that control comes back to the test from ProgramExit.
struct Exited {
  int status;
};

// The exit puts the terminal's own colours back after coloured text, and
// writes nothing after plain text.
TEST_F(StdoutConsoleTest, ExitLeavesTheTerminalInItsOwnColours) {
  for (const bool coloured : {true, false}) {
    SCOPED_TRACE(coloured);
    Fresh(true);
    backend_->exitProcess = [](int status) { throw Exited{status}; };
    ConTextAttr(coloured ? 0x4E : 0x07);
    ConPuts("x");
    try {
      ProgramExit(0);
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(Out(), coloured ? "\x1b[0;93;41mx\x1b[0m" : "x");
  }
}

TEST_F(StdoutConsoleTest, LineEndsAndReturnsMoveTheTrackedPosition) {
  Fresh(false);
  ConPuts("ab\ncd\r\ne");
  EXPECT_EQ(Out(), "ab\ncd\r\ne");
  EXPECT_EQ(ConWhereX(), 2);
  EXPECT_EQ(ConWhereY(), 3);
  // The tracked row stops at the bottom of the screen, as the screen scrolls.
  ConPuts(std::string(30, '\n'));
  EXPECT_EQ(ConWhereY(), 25);
  // The 35 blanks show that a line end brings the column back to 1 in this mode, unlike on the
  // screen. All 30 line ends are written although the tracked row stops at 25.
  ConGotoXY(36, ConWhereY());
  EXPECT_EQ(Out().size(), std::string("ab\ncd\r\ne").size() + 30 + 35);
}

TEST_F(StdoutConsoleTest, ClearScreenClearsOnlyATerminal) {
  struct Case {
    bool terminal;
    const char* before;
    const char* expected;
  };
  const Case cases[] = {
      {true, "", "\x1b[H\x1b[2J"},
      {true, "abc", "abc\x1b[H\x1b[2J"},
      {false, "", ""},
      {false, "abc", "abc\n"},  // the next text starts on a line of its own
  };
  for (const Case& c : cases) {
    Fresh(c.terminal);
    ConPuts(c.before);
    ConClrScr();
    EXPECT_EQ(Out(), c.expected);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 1);
  }
}

TEST_F(StdoutConsoleTest, CharactersGoOutAsUtf8AndRawBytesUntouched) {
  Fresh(false);
  ConPuts("\xC4\xB3\x18");
  EXPECT_EQ(Out(), "─│↑");
  // Columns count characters, not UTF-8 bytes: three characters move the cursor from 1 to 4.
  EXPECT_EQ(ConWhereX(), 4);
  ConPuts("a\ab");
  EXPECT_EQ(backend_->BellCount(), 1);
  EXPECT_EQ(Out(), "─│↑ab");
  // The byte 0xC4 stays as it is here, while ConPuts turned it into a line character; the line end
  // still moves the tracked position.
  StdoutWrite("\xC4\r\n");
  EXPECT_EQ(Out(), "─│↑ab\xC4\r\n");
  EXPECT_EQ(ConWhereX(), 1);
  EXPECT_EQ(ConWhereY(), 2);
}

TEST_F(StdoutConsoleTest, FormattedTextHasNoLengthLimit) {
  Fresh(false);
  std::string text(1000, 'x');
  EXPECT_EQ(ConPrintf("%s|%d", text.c_str(), 42), 1003);
  // The text runs past column 80 with no line end put in; wrapping adds nothing to the stream.
  EXPECT_EQ(Out(), text + "|42");
}

TEST_F(StdoutConsoleTest, TerminalQuestionGoesToTheBackend) {
  EXPECT_FALSE(StdoutIsTerminal());
  ConsoleForceStdoutTerminal(1);
  EXPECT_TRUE(StdoutIsTerminal());
}

}  // namespace
}  // namespace vdx
