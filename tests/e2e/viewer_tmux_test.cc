// The file viewer in a real terminal: tmux at 80 x 25, one key at a time.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

// Drives the program in a tmux pane through a scan, the viewer and back to the list. Each Press
// names text to wait for, so the pane it returns already shows that key's effect.
TEST(ViewerTmuxTest, ViewsTheFileUnderTheBarAndComesBack) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "row " + std::to_string(i) + "\tof the file\r\n";
  tree.File("one/SAME.TXT", text);
  tree.File("two/same.txt", text);
  Tmux tmux(tree.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  const std::string list = tmux.Press("F5", "SAME.TXT");
  std::string pane = tmux.Press("F10", "File : C:\\TWO\\SAME.TXT");
  EXPECT_EQ(Line(pane, 0), "  Line : 1        Col : 1      File : C:\\TWO\\SAME.TXT");
  EXPECT_EQ(Line(pane, 1), "row 1   of the file");
  EXPECT_EQ(Line(pane, 23), "row 23  of the file");
  EXPECT_EQ(Line(pane, 24),
            "        Tab 8  F1·↑↓←→·PgUp·PgDn·Home·End·Esc·T·W │ Ctrl - PgUp·PgDn·←→·Home");
  pane = tmux.Press("PgDn", "Line : 24 ");
  EXPECT_EQ(Line(pane, 1), "row 24  of the file");
  pane = tmux.Press("End", "Line : 39 ");
  EXPECT_EQ(Line(pane, 22), "row 60  of the file");
  pane = tmux.Press("t", "NoTabs");
  EXPECT_EQ(Line(pane, 22), "row 60○of the file");
  pane = tmux.Press("F1", " Help ");
  // Cells gives one element per character, so 18 and 43 count screen columns; the frame characters
  // take several bytes in UTF-8.
  EXPECT_EQ(Cells(Line(pane, 19)).substr(18, 43), U"│   Lines over 256 characters are split   │");
  tmux.Key("x");
  tmux.WaitGone(" Help ");
  pane = tmux.Press("Escape", "F10- View current file");
  EXPECT_EQ(pane, list);
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
