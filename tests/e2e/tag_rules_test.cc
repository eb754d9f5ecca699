// Tagging by rule (A) through the whole program: each rule on photos copied
// into three folders, names of one host file, the byte figures, and the
// refusal on a list of equal names.
#include <gtest/gtest.h>

#include "catalog/record_pool.h"
#include "shell/rule_window.h"
#include "tests/e2e/cleanup_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// The photos of MakeThreeFolderPhotos.
class TagRulesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the deletions one test makes never reach the
  // photos of another.
  void SetUp() override { MakeThreeFolderPhotos(tree_); }
  TempTree tree_;
};

// tree_ serves only as the master here: F8 really deletes, so each case works on a copy of its
// own. Rows 0 and 5 of the rule window have tests of their own below.
TEST_F(TagRulesTest, EachRuleKeepsItsCopyAndDeletesTheRest) {
  struct Case {
    int row;
    const char* left;  // the files on the disk after A, the rule, F8 and Y
    const char* message;
  };
  // The seven photos are three copies of img1 and two each of img2 and img3. Keeping one per group
  // always tags 2 + 1 + 1 = 4 files, and as the copies in a group are equally long, the bytes are
  // 19 whichever copy a rule keeps. What tells the rules apart is the list of files left.
  const Case cases[] = {
      {1, "copy1/img1.jpg copy1/img2.jpg old/copy2/deep/img3.jpg",
       "4 files in 3 groups tagged: deleting frees 19 bytes"},
      {2, "copy1/img3.jpg main/img1.jpg main/img2.jpg",
       "4 files in 3 groups tagged: deleting frees 19 bytes"},
      {3, "copy1/img3.jpg main/img1.jpg main/img2.jpg",
       "4 files in 3 groups tagged: deleting frees 19 bytes"},
      {4, "copy1/img2.jpg old/copy2/deep/img1.jpg old/copy2/deep/img3.jpg",
       "4 files in 3 groups tagged: deleting frees 19 bytes"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(tree_.path())) {
      if (!entry.is_regular_file()) continue;
      const fs::path to = tree.path() / fs::relative(entry.path(), tree_.path());
      // copy_file does not create missing folders, and the loop skips directory entries, so the
      // parent has to exist first.
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
      // A copied file would otherwise carry the time of copying, and a rule that goes by age, such
      // as row 2 for the oldest file, would have nothing to choose by.
      fs::last_write_time(to, fs::last_write_time(entry.path()));
    }
    const std::string message = c.message;
    // The tagging message is checked before F8, because the deletion writes its own text to the
    // same line.
    EXPECT_EQ(RunSteps(tree.path(),
                       {PickRule(c.row), Check([message] { EXPECT_EQ(MessageLine(), message); }),
                        Keys({kF8, CharKey('y')})})
                  .status,
              0);
    EXPECT_EQ(FilesBelow(tree.path()), c.left) << c.row;
  }
}

TEST_F(TagRulesTest, FirstKeepsTheFirstOfEachGroup) {
  EXPECT_EQ(RunSteps(tree_.path(), {PickRule(0), Check([] {
                                      for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
                                        // Members of a group stand next to each other in the list,
                                        // so a change of group number marks a first entry. The
                                        // test for p == 0 comes first because p is unsigned and p
                                        // - 1 would wrap.
                                        const bool first =
                                            p == 0 || ListFile(p - 1).group != ListFile(p).group;
                                        EXPECT_EQ((ListFile(p).flags & kTagBit) == 0, first) << p;
                                      }
                                      // Seven entries less one kept in each of the three groups.
                                      EXPECT_EQ(Catalogue.TagCount, 4u);
                                      // Every tagged line shows its mark.
                                      EXPECT_TRUE(ScreenHolds("\u00AB"));
                                    })})
                .status,
            0);
}

TEST_F(TagRulesTest, TheReferenceFolderKeepsExactlyItsMembers) {
  // The bar has to stand on a file in MAIN before the window opens, since row 5 offers a folder
  // taken from the list. Two copies of img1 and one of img2 lie elsewhere, 13 bytes; the 6 missing
  // from the 19 of the other rules are the img3 group's.
  EXPECT_EQ(RunSteps(tree_.path(), {BarTo("C:\\MAIN\\"), PickRule(5), Check([] {
                                      EXPECT_EQ(
                                          MessageLine(),
                                          "3 files in 2 groups tagged: deleting frees 13 bytes");
                                    }),
                                    Keys({kF8, CharKey('y')})})
                .status,
            0);
  // IMG3 has no copy under main/: its group is left alone.
  EXPECT_EQ(FilesBelow(tree_.path()),
            "copy1/img3.jpg main/img1.jpg main/img2.jpg old/copy2/deep/img3.jpg");
}

TEST_F(TagRulesTest, EscLeavesTheTagsAsTheyWere) {
  // The bar starts on entry 0, so Down and t tag entry 1. After a opens the window, the next two
  // Downs move its bar, from rule 0 to rule 2. Rule n is drawn on screen row 10 + n.
  EXPECT_EQ(
      RunSteps(tree_.path(), {Keys({kDown, CharKey('t'), CharKey('a'), kDown, kDown}), Check([] {
                                // The window shows the rules, the bar on the third.
                                EXPECT_TRUE(ScreenHolds("Tag copies by rule"));
                                EXPECT_EQ(Row(10, 22, 36), RuleRowText(0));
                                EXPECT_EQ(Row(12, 22, 36), "  the oldest file                   ");
                                EXPECT_EQ(Row(15, 22, 36), RuleRowText(5));
                                // Only the start is compared, as the folder named after it depends
                                // on the list; rfind from position 0 is a prefix test.
                                EXPECT_EQ(RuleRowText(5).rfind("  the files under ", 0), 0u);
                                EXPECT_EQ(Attrs(12, 22, 2), "1E1E");
                              }),
                              Keys({kEsc}), Check([] {
                                EXPECT_FALSE(ScreenHolds("Tag copies by rule"));
                                EXPECT_EQ(Catalogue.TagCount, 1u);
                                EXPECT_NE(ListFile(1).flags & kTagBit, 0);
                              })})
          .status,
      0);
}

TEST(TagRulesLinksTest, NamesOfOneFileFreeNothing) {
  TempTree tree;
  // a/ and b/ hold two names of one file; c/ and d/ two copies; e/ and f/
  // two names of another file that has a third name outside the drive.
  tree.File("drive/a/pair.dat", "linked");
  // A hard link can only be made in a folder that exists.
  fs::create_directories(tree.path() / "drive/b");
  fs::create_hard_link(tree.path() / "drive/a/pair.dat", tree.path() / "drive/b/pair.dat");
  tree.File("drive/c/copy.dat", "copied!");
  tree.File("drive/d/copy.dat", "copied!");
  tree.File("drive/e/out.dat", "outside!");
  fs::create_directories(tree.path() / "drive/f");
  fs::create_hard_link(tree.path() / "drive/e/out.dat", tree.path() / "drive/f/out.dat");
  fs::create_hard_link(tree.path() / "drive/e/out.dat", tree.path() / "elsewhere.dat");
  // Only this subfolder becomes drive C:, so the scan never meets elsewhere.dat, yet that name
  // still counts in the link count of out.dat.
  const fs::path drive = tree.path() / "drive";
  EXPECT_EQ(RunSteps(drive, {PickRule(0), Check([] {
                               // Only the copy's 7 bytes: each pair is one file, and
                               // out.dat has a name outside the list as well.
                               EXPECT_EQ(MessageLine(),
                                         "3 files in 3 groups tagged: deleting frees 7 bytes");
                               // Those in a/, b/, e/ and f/; the two separate copies carry no
                               // mark.
                               EXPECT_EQ(SharedMarks(), 4);  // the names of the pairs
                               // Never both names of a pair.
                               for (std::uint32_t p = 0; p + 1 < Catalogue.DupCount; ++p) {
                                 if (ListFile(p).group != ListFile(p + 1).group) continue;
                                 EXPECT_FALSE((ListFile(p).flags & kTagBit) &&
                                              (ListFile(p + 1).flags & kTagBit));
                               }
                             }),
                             Keys({kF8, CharKey('y')}), Check([] {
                               EXPECT_EQ(MessageLine(), "3 files deleted: 7 bytes freed");
                             })})
                .status,
            0);
  // Each sum counts the names left, so the test holds whichever of the two the sort put first.
  EXPECT_EQ(fs::exists(drive / "a/pair.dat") + fs::exists(drive / "b/pair.dat"), 1);
  EXPECT_EQ(fs::exists(drive / "c/copy.dat") + fs::exists(drive / "d/copy.dat"), 1);
  EXPECT_EQ(fs::exists(drive / "e/out.dat") + fs::exists(drive / "f/out.dat"), 1);
  EXPECT_TRUE(fs::exists(tree.path() / "elsewhere.dat"));
}

TEST(TagRulesLinksTest, F8KeepsOneNameOfAFileWhoseNamesAreAllTagged) {
  TempTree tree;
  tree.File("a/pair.dat", "linked");
  fs::create_directories(tree.path() / "b");
  fs::create_hard_link(tree.path() / "a/pair.dat", tree.path() / "b/pair.dat");
  // Both names are tagged by hand, which the rules would not do. The batch removes one and keeps
  // the other, and the 6 bytes of "linked" stay in use through the name that is left. The notice
  // waits for the Enter at the end.
  EXPECT_EQ(
      RunSteps(tree.path(),
               {Keys({CharKey('t'), kDown, CharKey('t'), kF8, CharKey('y')}), Check([] {
                  EXPECT_TRUE(ScreenHolds("1 file was kept as the last copy of its contents."));
                  // One name went: the file's bytes are still there.
                  EXPECT_EQ(MessageLine(), "1 file deleted: 0 bytes freed");
                }),
                Keys({kEnter})})
          .status,
      0);
  EXPECT_EQ(fs::exists(tree.path() / "a/pair.dat") + fs::exists(tree.path() / "b/pair.dat"), 1);
}

TEST(TagRulesNameListTest, ANameListIsRefused) {
  // Equal names but different contents and sizes, so the two can only be listed together by name.
  TempTree tree;
  tree.File("a/SAME.TXT", "1");
  tree.File("b/SAME.TXT", "22");
  EXPECT_EQ(
      RunSteps(tree.path(),
               {Keys({CharKey('a')}), Check([] {
                  EXPECT_TRUE(ScreenHolds("Tagging by rule needs a list of identical contents."));
                  // The notice comes instead of the rule window, so the Enter that follows closes
                  // the notice and cannot pick a rule.
                  EXPECT_FALSE(ScreenHolds("Tag copies by rule"));
                }),
                Keys({kEnter}), Check([] { EXPECT_EQ(Catalogue.TagCount, 0u); })},
               {})
          .status,
      0);
  EXPECT_TRUE(fs::exists(tree.path() / "a/SAME.TXT"));
  EXPECT_TRUE(fs::exists(tree.path() / "b/SAME.TXT"));
}

}  // namespace
}  // namespace vdx::e2e
