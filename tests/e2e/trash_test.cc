// Deletions into a trash directory (--trash=DIR) through the whole program:
// each file found under DIR at its path relative to its drive, a name that
// is there already numbered, and a trash on another filesystem refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/e2e/cleanup_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// The drive and the trash are sibling directories of one temporary tree, so the trash lies outside
// what is scanned yet on the same filesystem. Each name has a 2010 copy under keep and a 2020 copy
// elsewhere: a.txt of 4 bytes, b.txt of 6.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetYear(tree_.File("drive/keep/a.txt", "AAAA"), 2010);
    SetYear(tree_.File("drive/old/deep/a.txt", "AAAA"), 2020);
    SetYear(tree_.File("drive/keep/b.txt", "BBBBBB"), 2010);
    SetYear(tree_.File("drive/other/b.txt", "BBBBBB"), 2020);
    // The trash holds other/b.txt from an earlier clean-up already.
    tree_.File("trash/other/b.txt", "earlier");
  }
  fs::path Path(const std::string& name) const { return tree_.path() / name; }
  TempTree tree_;
};

// The 2020 copies go, 4 + 6 = 10 bytes. other/b.txt is taken in the trash, so the newcomer becomes
// other/b.txt.1 and the earlier file keeps both its name and its contents.
TEST_F(TrashTest, TaggedFilesMoveUnderTheirPathsAndClashesAreNumbered) {
  const std::string trash = "--trash=" + Path("trash").string();
  const RunResult result =
      RunSteps(Path("drive"), {PickRule(2), Keys({kF8, CharKey('y')}), Check([] {
                                 EXPECT_EQ(MessageLine(),
                                           "2 files moved to the trash: emptying it frees "
                                           "10 bytes");
                               })},
               {trash, "/m=alias"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(FilesBelow(Path("drive")), "keep/a.txt keep/b.txt");
  EXPECT_EQ(FilesBelow(Path("trash")), "old/deep/a.txt other/b.txt other/b.txt.1");
  EXPECT_EQ(ReadFile(Path("trash/old/deep/a.txt")), "AAAA");
  EXPECT_EQ(ReadFile(Path("trash/other/b.txt")), "earlier");
  EXPECT_EQ(ReadFile(Path("trash/other/b.txt.1")), "BBBBBB");
}

// Nothing is tagged here, so F8 acts on the entry under the bar, and the message speaks of one
// file without any byte count.
TEST_F(TrashTest, TheSingleDeletionMovesTheFileToo) {
  const std::string trash = "--trash=" + Path("trash").string();
  const RunResult result =
      RunSteps(Path("drive"), {BarTo("C:\\OLD\\DEEP\\"), Keys({kF8, CharKey('y')}), Check([] {
                                 EXPECT_EQ(MessageLine(), "File moved to the trash");
                               })},
               {trash, "/m=alias"});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(fs::exists(Path("drive/old/deep/a.txt")));
  EXPECT_EQ(ReadFile(Path("trash/old/deep/a.txt")), "AAAA");
}

TEST_F(TrashTest, ATrashOnAnotherFilesystemIsRefused) {
  struct stat shm, tmp;
  // Differing device numbers are what make two filesystems; without a second one the refusal
  // cannot be provoked, and the test is skipped.
  if (stat("/dev/shm", &shm) != 0 || stat(tree_.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second filesystem at /dev/shm";
  }
  TempTree elsewhere;
  // Borrows the directory name of a second temporary tree, so that the trash in the shared
  // /dev/shm gets a name of its own.
  const fs::path trash = fs::path("/dev/shm") / elsewhere.path().filename();
  fs::create_directories(trash);
  // Covers both ways of deleting. The tagged deletion reports its two refused files in a window
  // that Enter closes; the second F8, answered n and then y, ends in the message for a single
  // file.
  const RunResult result = RunSteps(
      Path("drive"),
      {PickRule(2), Keys({kF8, CharKey('y')}), Check([] {
         EXPECT_TRUE(ScreenHolds("2 files are on another filesystem than the trash."));
         EXPECT_EQ(MessageLine(), "0 files moved to the trash: emptying it frees 0 bytes");
       }),
       Keys({kEnter}), BarTo("C:\\OTHER\\"), Keys({kF8, CharKey('n'), CharKey('y')}),
       Check([] { EXPECT_EQ(MessageLine(), "File is on another filesystem than the trash"); })},
      {"--trash=" + trash.string(), "/m=alias"});
  // The directory lies outside the temporary trees and has to be removed by hand, before the
  // checks.
  fs::remove_all(trash);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(FilesBelow(Path("drive")), "keep/a.txt keep/b.txt old/deep/a.txt other/b.txt");
}

TEST_F(TrashTest, TheLastCopyStaysAndAFailedMoveLeavesTheFile) {
  const std::string trash = "--trash=" + Path("trash").string();
  // Every file tagged: each group keeps one copy on the drive; the moves of
  // b.txt fail.
  const RunResult result = RunSteps(
      Path("drive"),
      {Keys({CharKey('t'), kDown, CharKey('t'), kDown, CharKey('t'), kDown, CharKey('t'), kF8,
             CharKey('y')}),
       Check([] {
         EXPECT_TRUE(ScreenHolds("1 file was kept as the last copy of its contents."));
         EXPECT_EQ(MessageLine(), "1 file moved to the trash: emptying it frees 4 bytes");
       }),
       Keys({kEnter})},
      {trash, "/m=alias"}, [](TestBackend& backend) {
        // The slash in the suffix ties the match to the whole file name, so the copies under keep
        // and other both fail to move.
        backend.failRename = [](std::string_view host) { return host.ends_with("/b.txt"); };
      });
  EXPECT_EQ(result.status, 0);
  // a.txt: one copy moved, the other kept as the last; b.txt as it was.
  EXPECT_EQ(fs::exists(Path("drive/keep/a.txt")) + fs::exists(Path("drive/old/deep/a.txt")), 1);
  EXPECT_EQ(ReadFile(Path("drive/other/b.txt")), "BBBBBB");
  EXPECT_EQ(ReadFile(Path("drive/keep/b.txt")), "BBBBBB");
  EXPECT_EQ(ReadFile(Path("trash/other/b.txt")), "earlier");
  // A failed move must not leave anything under the numbered name either.
  EXPECT_FALSE(fs::exists(Path("trash/other/b.txt.1")));
  EXPECT_FALSE(fs::exists(Path("trash/keep/b.txt")));
}

// The files are altered between tagging and F8, so the tags still stand but no longer describe
// what is on the disk.
TEST_F(TrashTest, AFileChangedOrReplacedSinceTheScanIsNotMoved) {
  const std::string trash = "--trash=" + Path("trash").string();
  const RunResult result =
      RunSteps(Path("drive"),
               {PickRule(2), Check([this] {
                  // Has the same 4 bytes of length as before, so a comparison of sizes alone would
                  // let the file through.
                  std::ofstream(Path("drive/old/deep/a.txt")) << "AAAB";
                  fs::remove(Path("drive/other/b.txt"));
                  // The link leads to the kept copy, whose contents equal those scanned: a check
                  // that followed it would find nothing changed. The old file is removed first
                  // because a link cannot be created over an existing name.
                  fs::create_symlink("../keep/b.txt", Path("drive/other/b.txt"));
                }),
                Keys({kF8, CharKey('y')}), Check([] {
                  EXPECT_EQ(MessageLine(), "0 files moved to the trash: emptying it frees 0 bytes");
                })},
               {trash, "/m=alias"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("drive/old/deep/a.txt")), "AAAB");
  EXPECT_TRUE(fs::is_symlink(Path("drive/other/b.txt")));
  EXPECT_EQ(FilesBelow(Path("trash")), "other/b.txt");
}

// Tries a plain file, a path that does not exist and the option without a value; each must end the
// program with status 1.
TEST(TrashOptionTest, TheTrashMustBeADirectory) {
  // (The messages are the platform options' tests'.)
  TempTree tree;
  tree.File("file.txt", "x");
  for (const std::string& bad :
       {"--trash=" + (tree.path() / "file.txt").string(),
        "--trash=" + (tree.path() / "missing").string(), std::string("--trash")}) {
    const RunResult result = RunProgram(OnDriveC(tree.path(), {bad, "/m=alias"}));
    EXPECT_EQ(result.status, 1) << bad;
  }
}

}  // namespace
}  // namespace vdx::e2e
