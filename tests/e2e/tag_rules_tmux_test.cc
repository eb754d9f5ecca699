// Tagging by rule with A and deleting with F8 in a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/cleanup_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Five files in two groups: a.jpg twice at 11 bytes and b.jpg three times at 13. Keeping the 2015
// and 2016 files tags one copy of a.jpg and two of b.jpg, so 11 + 2 * 13 = 37 bytes.
TEST(TagRulesTmuxTest, TagsByTheOldestAndDeletesTheRest) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  SetYear(tree.File("photos/a.jpg", "first photo"), 2015);
  SetYear(tree.File("backup/a.jpg", "first photo"), 2020);
  SetYear(tree.File("photos/b.jpg", "second photo!"), 2016);
  SetYear(tree.File("backup/b.jpg", "second photo!"), 2021);
  SetYear(tree.File("backup/old/b.jpg", "second photo!"), 2022);
  Tmux tmux(tree.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Press("F4", "Mode: ALIAS");
  tmux.Press("F5", "Duplicates :      5");
  std::string pane = tmux.Press("a", "Tag copies by rule");
  EXPECT_NE(pane.find("the oldest file"), std::string::npos) << pane;
  // The expected title is on screen already, so the text proves nothing about the move; it is the
  // idle waits inside Press that let each Down be handled before the next key goes out.
  tmux.Press("Down", "Tag copies by rule");
  tmux.Press("Down", "Tag copies by rule");
  pane = tmux.Press("Enter", "3 files in 2 groups tagged: deleting frees 37 bytes");
  EXPECT_EQ(pane.find("Tag copies by rule"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\u00AB"), std::string::npos) << pane;
  tmux.Press("F8", "Delete all tagged files ?");
  // Deleting leaves each group with a single file, so the list must come up empty.
  pane = tmux.Press("y", "3 files deleted: 37 bytes freed");
  EXPECT_NE(pane.find("NO DUPLICATE FILES FOUND"), std::string::npos) << pane;
  tmux.Press("Escape", "EXIT=0");
  EXPECT_EQ(FilesBelow(tree.path()), "photos/a.jpg photos/b.jpg");
}

}  // namespace
}  // namespace vdx::e2e
