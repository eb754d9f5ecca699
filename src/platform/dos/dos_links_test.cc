/*
 * Checks hard-linking, cloning, trashing and link facts of files named by DOS paths, against real
 * files on the host. Each test builds a small host tree, maps it with Map(), acts through DOS
 * paths such as C:\D\COPY and then looks at the result through host calls. Inode numbers tell
 * whether a name still leads to the same file, and directory listings show whether an operation
 * left an extra name behind.
 */
#include "platform/dos/dos_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/dos_test_tree.h"

namespace vdx {
namespace {

class LinksTest : public DosTreeTest {
 protected:
  // Uses lstat, so a symbolic link reports its own inode and not its target's. A name that cannot
  // be looked at gives 0.
  ino_t Inode(std::string_view rel) const {
    struct stat st;
    return lstat(tree.Path(rel).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // The names in a directory of the tree, in name order.
  std::string Listing(std::string_view rel) const {
    std::vector<std::string> names;
    DIR* dir = opendir(tree.Path(rel).c_str());
    while (struct dirent* de = readdir(dir)) {
      const std::string name = de->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, so the names are sorted to make the text comparable.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }
};

TEST_F(LinksTest, FactsNameTheHostFileAndItsLinks) {
  tree.Dir("d");
  tree.File("d/a", "same");
  ASSERT_EQ(link(tree.Path("d/a").c_str(), tree.Path("d/b").c_str()), 0);
  ASSERT_EQ(symlink("a", tree.Path("d/s").c_str()), 0);
  Map();
  DosLinkFacts a, b, s;
  ASSERT_TRUE(DosLookAtLinks("C:\\D\\A", a));
  ASSERT_TRUE(DosLookAtLinks("C:\\D\\B", b));
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ(a.device, b.device);
  // The two links are d/a and d/b; the symbolic link d/s adds nothing to the count.
  EXPECT_EQ(a.links, 2u);
  EXPECT_EQ(a.size, 4u);
  EXPECT_EQ(a.mode, 0644u);
  EXPECT_EQ(a.hostPath, tree.Path("d/a"));
  EXPECT_FALSE(DosLookAtLinks("C:\\D\\S", s));  // never listed, never followed
  EXPECT_FALSE(DosLookAtLinks("C:\\D\\NONE", s));
}

TEST_F(LinksTest, AHardLinkReplacesTheFileOnlyWhenEverythingHolds) {
  tree.Dir("d");
  tree.File("d/kept", "bytes");
  tree.File("d/copy", "bytes");
  tree.File("d/other", "bytes", 0600);
  Map();
  const ino_t kept = Inode("d/kept");
  const ino_t copy = Inode("d/copy");
  // Not the inode the caller compared: nothing happens.
  EXPECT_EQ(DosReplaceByLink("C:\\D\\COPY", copy + 1, "C:\\D\\KEPT", kept, LinkKind::kHard),
            ReplaceOutcome::kChanged);
  EXPECT_EQ(DosReplaceByLink("C:\\D\\COPY", copy, "C:\\D\\KEPT", kept + 1, LinkKind::kHard),
            ReplaceOutcome::kChanged);
  EXPECT_EQ(
      DosReplaceByLink("C:\\D\\OTHER", Inode("d/other"), "C:\\D\\KEPT", kept, LinkKind::kHard),
      ReplaceOutcome::kOtherOwnerOrMode);
  // The three refusals above must leave the name on the inode it began with.
  EXPECT_EQ(Inode("d/copy"), copy);
  EXPECT_EQ(DosReplaceByLink("C:\\D\\COPY", copy, "C:\\D\\KEPT", kept, LinkKind::kHard),
            ReplaceOutcome::kReplaced);
  // Both files held the same bytes from the start, so only the inode proves that the replacement
  // took place.
  EXPECT_EQ(Inode("d/copy"), kept);
  EXPECT_EQ(tree.Read("d/copy"), "bytes");
  EXPECT_EQ(Listing("d"), "copy kept other");
  // Two names of one file already: nothing to replace.
  EXPECT_EQ(DosReplaceByLink("C:\\D\\COPY", kept, "C:\\D\\KEPT", kept, LinkKind::kHard),
            ReplaceOutcome::kChanged);
}

TEST_F(LinksTest, AFailedCloneLeavesTheFileAndNoTemporaryName) {
  tree.Dir("d");
  tree.File("d/kept", "bytes");
  tree.File("d/copy", "bytes", 0600);
  Map();
  const ino_t copy = Inode("d/copy");
  const ReplaceOutcome outcome =
      DosReplaceByLink("C:\\D\\COPY", copy, "C:\\D\\KEPT", Inode("d/kept"), LinkKind::kReflink);
  // Whether this filesystem makes clones decides which; either way the
  // directory holds the two names only.
  if (outcome == ReplaceOutcome::kReplaced) {
    // A clone is a file of its own, so the name gets a new inode, while the mode checked below
    // stays the 0600 of the replaced file.
    EXPECT_NE(Inode("d/copy"), copy);
    struct stat st;
    ASSERT_EQ(lstat(tree.Path("d/copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  } else {
    EXPECT_EQ(outcome, ReplaceOutcome::kCannotClone);
    EXPECT_EQ(Inode("d/copy"), copy);
  }
  EXPECT_EQ(tree.Read("d/copy"), "bytes");
  EXPECT_EQ(Listing("d"), "copy kept");
}

TEST_F(LinksTest, TheTrashTakesTheFileUnderItsPathAndNumbersClashes) {
  tree.Dir("drive");
  tree.Dir("drive/sub");
  tree.File("drive/sub/f.txt", "new");
  tree.File("drive/ro.txt", "x", 0444);
  tree.Dir("trash");
  tree.Dir("trash/sub");
  tree.File("trash/sub/f.txt", "old");
  tree.File("trash/sub/f.txt.1", "older");
  Map({{2, "drive"}});
  std::string movedTo;
  EXPECT_EQ(DosMoveToTrash("C:\\SUB\\F.TXT", tree.Path("trash"), movedTo), TrashOutcome::kMoved);
  // f.txt and f.txt.1 are taken in the trash, so the moved file gets the next free number, 2.
  EXPECT_EQ(movedTo, tree.Path("trash/sub/f.txt.2"));
  EXPECT_EQ(tree.Read("trash/sub/f.txt.2"), "new");
  EXPECT_EQ(tree.Read("trash/sub/f.txt"), "old");
  EXPECT_FALSE(tree.Exists("drive/sub/f.txt"));
  // The directory tables must have lost the entry as well, not just the host directory.
  EXPECT_FALSE(DosPathExists("C:\\SUB\\F.TXT"));
  EXPECT_EQ(DosMoveToTrash("C:\\RO.TXT", tree.Path("trash"), movedTo), TrashOutcome::kReadOnly);
  EXPECT_TRUE(tree.Exists("drive/ro.txt"));
  EXPECT_EQ(DosMoveToTrash("C:\\NONE", tree.Path("trash"), movedTo), TrashOutcome::kFailed);
}

}  // namespace
}  // namespace vdx
