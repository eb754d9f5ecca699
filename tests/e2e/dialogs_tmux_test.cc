// The three dialogs of the command loop in a real terminal: each opened,
// looked at and left with Esc, one key at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"
#include "ui/help_text.h"

namespace vdx::e2e {
namespace {

// Runs the program under tmux with five drives, each backed by its own directory. Five is one more
// than the drive window's four rows, so the last drive is reached by scrolling. Where tmux is
// missing, the skip in SetUp keeps the test bodies from running.
class DialogsTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* drive : {"c", "d", "e", "f", "g"}) tree_.Dir(drive);
  }
  std::string Arguments() const {
    std::string args = "--quiet";
    for (const char* drive : {"c", "d", "e", "f", "g"}) {
      args += " " + Quote(std::string("--drive=") + drive + ":" + (tree_.path() / drive).string());
    }
    return args;
  }
  // Sends Esc once the program waits, and waits until `text` has gone.
  static void Leave(Tmux& tmux, const std::string& text) {
    // The command loop drops keys typed ahead, so an Esc sent too early could be lost and the wait
    // below would be for text that stays.
    tmux.WaitIdle();
    tmux.Key("Escape");
    tmux.WaitGone(text);
  }
  TempTree tree_;
};

TEST_F(DialogsTmuxTest, DriveWindowScrollsAndSelects) {
  Tmux tmux(tree_.path() / "c", Arguments());
  tmux.WaitFor("Select mode and drives to begin");
  std::string pane = tmux.Press("F2", "Select Drives to Process");
  EXPECT_EQ(Cells(Line(pane, 5)).substr(22, 35), U"   ╔═══════════════════════════╗   ");
  EXPECT_EQ(Cells(Line(pane, 8)).substr(22, 35), U"   ║  Use?    Drive     Size   ║   ");
  EXPECT_EQ(Cells(Line(pane, 10)).substr(26, 17), U"  Yes       C:   ");
  EXPECT_EQ(Cells(Line(pane, 13)).substr(26, 17), U"  No        F:   ");
  EXPECT_EQ(Cells(Line(pane, 17)).substr(22, 35), U"   ║    Press Esc to cancel    ║   ");
  // The bar starts on C; three presses bring it to F on the last row, and the fourth scrolls the
  // list, so that D is on top and G at the bottom.
  tmux.Press("Down", "");
  tmux.Press("Down", "");
  tmux.Press("Down", "");
  pane = tmux.Press("Down", "  No        G:   ");
  EXPECT_EQ(Cells(Line(pane, 10)).substr(26, 17), U"  No        D:   ");
  pane = tmux.Press("Space", "  Yes       G:   ");
  Leave(tmux, "Select Drives to Process");
  pane = tmux.Capture();
  // A line of the main screen that the window had covered must be back after Esc.
  EXPECT_EQ(Cells(Line(pane, 10)).substr(0, 26), U"│ F1 - Detailed help info ");
  // With no dialog open, the same key ends the program, and its exit status is checked.
  tmux.Press("Escape", "EXIT=0");
}

TEST_F(DialogsTmuxTest, MaskDialogAndItsHelpBox) {
  Tmux tmux(tree_.path() / "c", Arguments());
  tmux.WaitFor("Select mode and drives to begin");
  std::string pane = tmux.Press("F3", "[ Enter file name mask ]");
  EXPECT_EQ(Cells(Line(pane, 7)).substr(24, 30), U"▐┌─[ Enter file name mask ]─┐▌");
  EXPECT_EQ(Cells(Line(pane, 9)).substr(24, 30), U"▐│      [*.*         ]      │▌");
  EXPECT_EQ(Cells(Line(pane, 13)).substr(24, 30), U"▐│  <F1 > - Help            │▌");
  pane = tmux.Press("F1", "[ Scan mask help ]");
  EXPECT_EQ(Cells(Line(pane, 7)).substr(8, 61),
            U"│  The filename mask is used to determine which files  VDX  │");
  // The help box covers the row with the dialog's title, so the title coming back shows that the
  // box has closed. The key that closes it must not end up in the mask field.
  tmux.Press("q", "[ Enter file name mask ]");
  tmux.WaitGone("[ Scan mask help ]");
  // The first character typed replaces the whole preset mask instead of being added to it, and is
  // shown in upper case.
  tmux.Press("t", "[T           ]");
  Leave(tmux, "[ Enter file name mask ]");
  pane = tmux.Capture();
  // Leaving with Esc discards the typed T, so the main screen still shows the old mask.
  EXPECT_NE(Line(pane, 3).find("Mask: *.*"), std::string::npos);
  tmux.Press("Escape", "EXIT=0");
}

TEST_F(DialogsTmuxTest, HelpWindowScrolls) {
  Tmux tmux(tree_.path() / "c", Arguments());
  tmux.WaitFor("Select mode and drives to begin");
  std::string pane = tmux.Press("F1", "INTRODUCTION");
  EXPECT_EQ(Cells(Line(pane, 23)),
            U"│╘═══════════[ PGUP-PGDN-HOME-END  ↑ and ↓       ESC to exit help ]═══════════╛│");
  // The last page's last lines: its example, then the one empty line.
  pane = tmux.Press("End", "--act=delete --trash=$HOME/.trash");
  EXPECT_NE(Line(pane, 21).find("--act=delete --trash=$HOME/.trash"), std::string::npos) << pane;
  tmux.WaitGone("INTRODUCTION");
  pane = tmux.Press("Home", "INTRODUCTION");
  pane = tmux.Press("PageDown", "VDX COMMAND-LINE OPTIONS");
  Leave(tmux, "VDX COMMAND-LINE OPTIONS");
  pane = tmux.Capture();
  EXPECT_EQ(Cells(Line(pane, 10)).substr(0, 26), U"│ F1 - Detailed help info ");
  tmux.Press("Escape", "EXIT=0");
}

// The parameters of the last colour sequence before `text` in a line
// captured with its colours ("0;4" of "\x1b[0;4m"); empty when none.
std::string StyleBefore(const std::string& line, const std::string& text) {
  const std::size_t at = line.find(text);
  if (at == std::string::npos) return "";
  // tmux writes the attributes first, then the colours (39, 49) apart.
  for (std::size_t end = at; end != std::string::npos && end > 0;) {
    const std::size_t start = line.rfind("\x1b[", end - 1);
    if (start == std::string::npos) return "";
    const std::string params = line.substr(start + 2, line.find('m', start) - start - 2);
    if (params != "39" && params != "49") return params;
    end = start;
  }
  return "";
}

// On a monochrome display the drive rows off the bar are underlined text:
// the terminal underlines them (and shows the bar in reverse video).
TEST_F(DialogsTmuxTest, MonochromeDriveRowsAreUnderlined) {
  Tmux tmux(tree_.path() / "c", Arguments() + " --mono");
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Press("F2", "Select Drives to Process");
  const std::string pane = tmux.Capture(true);
  EXPECT_EQ(StyleBefore(Line(pane, 10), "  Yes       C:"), "0;7") << Line(pane, 10);
  for (int row = 11; row < 14; ++row) {
    EXPECT_EQ(StyleBefore(Line(pane, row), "  No        "), "0;4") << Line(pane, row);
  }
  Leave(tmux, "Select Drives to Process");
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
