// Deleting a tagged file in a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Scans three same-named files that differ in letter case, tags the one under the bar and deletes
// it, then compares the pane with the disk. The directory read off the pane before the tagging
// decides which of the three must be empty afterwards.
TEST(TagDeleteTmuxTest, DeletesATaggedFile) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("one/SAME.TXT", "a");
  tree.File("two/same.txt", "bb");
  tree.File("three/Same.txt", "ccc");
  Tmux tmux(tree.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Press("F5", "Duplicates :      3");
  tmux.WaitIdle();  // the bar is drawn once the list waits for a key
  std::string pane = tmux.Capture();
  // The directory of the file under the bar: "C:\TWO\" gives "two".
  const std::string path = Line(pane, 1).substr(Line(pane, 1).find("C:\\") + 3);
  std::string dir = path.substr(0, path.find('\\'));
  std::transform(dir.begin(), dir.end(), dir.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // Without "C:\" in the row, npos + 3 wraps to 2 and other text is taken for the directory; this
  // stops the test before the delete key is sent.
  ASSERT_TRUE(fs::is_directory(tree.path() / dir)) << pane;

  pane = tmux.Press("t", "\u00AB");
  EXPECT_NE(Line(pane, 8).find("SAME.TXT"), std::string::npos);
  EXPECT_NE(Line(pane, 8).find("1\u00AB"), std::string::npos) << pane;
  tmux.Press("F8", "Delete all tagged files ?");
  tmux.Press("y", "Duplicates :      2");
  tmux.WaitIdle();
  pane = tmux.Capture();
  EXPECT_NE(Line(pane, 3).find("Files      :      2"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("\u00AB"), std::string::npos) << pane;
  // Rows 8 and 9 hold the two files left; row 10, the third before the delete, must be free.
  EXPECT_NE(Line(pane, 8).find("SAME.TXT"), std::string::npos);
  EXPECT_NE(Line(pane, 9).find("SAME.TXT"), std::string::npos);
  EXPECT_EQ(Line(pane, 10).find("SAME.TXT"), std::string::npos);

  int left = 0;
  for (const char* name : {"one", "two", "three"}) {
    // Each directory held one file, so an empty one has lost it.
    const bool gone = fs::is_empty(tree.path() / name);
    EXPECT_EQ(gone, name == dir) << name;
    left += gone ? 0 : 1;
  }
  EXPECT_EQ(left, 2);
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
