// The real program in a real terminal: tmux at 80 x 25, keys sent one at a
// time, the pane captured.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

std::u32string Repeat(char32_t ch, int times) { return std::u32string(times, ch); }

// A terminal description of our own, compiled into a directory of `tree`:
// the value for TERMINFO.
std::string CompiledTerminfo(const TempTree& tree, const std::string& source) {
  const std::filesystem::path dir = tree.path() / ".terminfo";
  const std::filesystem::path file = tree.path() / ".terminfo.src";
  std::ofstream(file) << source;
  Shell("tic -x -o " + Quote(dir.string()) + " " + Quote(file.string()) + " 2>&1");
  return dir.string();
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    tree_.File("one/SAME.TXT", "a");
    tree_.File("two/same.txt", "bb");
  }
  TempTree tree_;
  TempTree aside_;  // files of the test's own, outside the drive
};

TEST_F(TmuxTest, MainScreenScanAndExit) {
  Tmux tmux(tree_.path(), "--quiet");
  std::string pane = tmux.WaitFor("Select mode and drives to begin");
  EXPECT_EQ(Line(pane, 0),
            "┌─────────────────────────────── VARDEX - V1.51 ───────────────────────────────┐");
  EXPECT_EQ(Line(pane, 9),
            "│   Home End PgUp PgDn ↕                                                       │");
  pane = tmux.Press("F5", "SAME.TXT");
  EXPECT_EQ(Cells(Line(pane, 1)).substr(0, 23), U"│Path       : C:\\TWO\\  ");
  EXPECT_NE(Line(pane, 8).find("SAME.TXT        "), std::string::npos);
  EXPECT_NE(Line(pane, 9).find("SAME.TXT        "), std::string::npos);
  tmux.Press("Down", "Path       : C:\\ONE\\");
  tmux.Press("Home", "Path       : C:\\TWO\\");
  tmux.Press("End", "Path       : C:\\ONE\\");
  pane = tmux.Press("Escape", "EXIT=0");
  EXPECT_NE(Line(pane, 0).find(" VDX v1.51"), std::string::npos);
}

TEST_F(TmuxTest, OutputListPromptWindow) {
  Tmux tmux(tree_.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Press("F5", "SAME.TXT");
  std::string pane = tmux.Press("F9", "Enter drive, path and list file name.");
  // The prompt window: interior at row 10, column 10, 3 x 60, with its border.
  EXPECT_EQ(Cells(Line(pane, 9)).substr(9, 62), U"┌" + Repeat(U'─', 60) + U"┐");
  EXPECT_EQ(Cells(Line(pane, 10)).substr(9, 62),
            U"│ Enter drive, path and list file name." + Repeat(U' ', 22) + U"│");
  EXPECT_EQ(Cells(Line(pane, 11)).substr(9, 19), U"│ <VDXLIST.LOG>: _ ");
  EXPECT_EQ(Cells(Line(pane, 12)).substr(9, 62),
            U"│ ESC to abort function, or ENTER to use default file." + Repeat(U' ', 7) + U"│");
  EXPECT_EQ(Cells(Line(pane, 13)).substr(9, 62), U"└" + Repeat(U'─', 60) + U"┘");
  const std::string typed = "dups.txt";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    std::string shown = ": ";
    for (std::size_t k = 0; k <= i; ++k) shown += static_cast<char>(std::toupper(typed[k]));
    pane = tmux.Press(std::string(1, typed[i]), shown + "_");
  }
  EXPECT_EQ(Cells(Line(pane, 11)).substr(9, 27), U"│ <VDXLIST.LOG>: DUPS.TXT_ ");
  tmux.WaitIdle();
  tmux.Key("Enter");
  tmux.WaitGone("Enter drive, path");
  std::string report;
  for (int i = 0; i < 600 && report.find("\r\nC:\\TWO\\SAME.TXT") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    report = ReadFile(tree_.path() / "DUPS.TXT");
  }
  EXPECT_NE(report.find("Duplicate file list DUPS.TXT created on "), std::string::npos);
  EXPECT_NE(report.find("\r\nC:\\ONE\\SAME.TXT"), std::string::npos) << report;
  tmux.Press("Escape", "EXIT=0");
}

// Keys whose sequences the terminal's description lacks still work: F5
// begins, F9 asks for the list file, the cursor keys move, Esc leaves.
TEST_F(TmuxTest, KeysWorkWhateverTerminfoSays) {
  {
    Tmux tmux(tree_.path(), "--quiet", "TERM=vt100");
    tmux.WaitFor("Select mode and drives to begin");
    tmux.Press("F5", "SAME.TXT");
    tmux.Press("Down", "Path       : C:\\ONE\\");
    tmux.Press("Home", "Path       : C:\\TWO\\");
    tmux.Press("End", "Path       : C:\\ONE\\");
    tmux.Press("Up", "Path       : C:\\TWO\\");
    tmux.Press("F9", "Enter drive, path and list file name.");
    tmux.Send("Escape");
    tmux.WaitGone("Enter drive, path and list file name.");
    tmux.Press("Escape", "EXIT=0");
  }
  {
    // A terminal that describes no keys at all: the list file is the proof
    // that F5, F9 and Enter arrived as themselves.
    const std::string terminfo =
        CompiledTerminfo(aside_,
                         "vdx-nokeys|cursor addressing and nothing else,\n"
                         "\tcols#80, lines#25, bel=^G, clear=\\E[H\\E[J, cr=\\r,\n"
                         "\tcup=\\E[%i%p1%d;%p2%dH,\n");
    Tmux tmux(tree_.path(), "--quiet", "TERMINFO=" + terminfo + " TERM=vdx-nokeys");
    tmux.WaitFor("Select mode and drives to begin");
    for (const char* key : {"F5", "F9", "k", "Enter"}) tmux.Send(key);
    std::string report;
    for (int i = 0; i < 600 && report.find("C:\\ONE\\SAME.TXT") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      report = ReadFile(tree_.path() / "K");
    }
    EXPECT_NE(report.find("Duplicate file list K created on "), std::string::npos) << report;
    tmux.Send("Escape");
    tmux.WaitFor("EXIT=0");
  }
}

// A terminal that cannot place the cursor would show the screen's rows one
// after another: it is refused as an unknown one is, and the line on
// standard error says why.
TEST_F(TmuxTest, ATerminalWithoutCursorAddressingIsRefused) {
  const std::string terminfo = CompiledTerminfo(
      aside_, "vdx-nocup|no cursor addressing,\n\tcols#80, lines#25, bel=^G, cr=\\r,\n");
  struct Case {
    std::string environment;
    std::string line;
  };
  const Case cases[] = {
      {"TERM=dumb", "vdx: the terminal \"dumb\" (TERM) cannot place the cursor"},
      {"TERMINFO=" + terminfo + " TERM=vdx-nocup",
       "vdx: the terminal \"vdx-nocup\" (TERM) cannot place the cursor"},
      {"TERM=no-such-terminal-type",
       "vdx: the terminal type \"no-such-terminal-type\" (TERM) is not known here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    Tmux tmux(tree_.path(), "--quiet", c.environment);
    std::string pane = tmux.WaitFor("EXIT=");
    // The pane wraps the long line at 80 columns.
    std::string joined;
    for (int row = 0; row < 25; ++row) {
      const std::string line = Line(pane, row);
      joined += line.size() == 80 ? line : line + "\n";
    }
    EXPECT_NE(joined.find("vdx: Window unit initialization failure.  Program aborted.\n" + c.line),
              std::string::npos)
        << pane;
    EXPECT_NE(joined.find("\nEXIT=1"), std::string::npos) << pane;
  }
}

// With a terminal, the reason for a failed run comes on standard error once
// the screen is given back, so it stays in view under the exit banner.
TEST_F(TmuxTest, UnattendedFailureSaysWhyAfterTheScreen) {
  Tmux tmux(tree_.path(), "--quiet /d=q /l=out.txt");
  const std::string pane = tmux.WaitFor("EXIT=1");
  EXPECT_NE(Line(pane, 0).find(" VDX v1.51"), std::string::npos) << pane;
  EXPECT_NE(pane.find("vdx: no list file was written: A disk drive must be selected to begin "
                      "processing\nEXIT=1"),
            std::string::npos)
      << pane;
  // Messages and notices are not repeated there: the screen showed them.
  EXPECT_EQ(pane.find("vdx: A disk drive"), std::string::npos) << pane;
}

}  // namespace
}  // namespace vdx::e2e
