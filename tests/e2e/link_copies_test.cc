// Replacing tagged copies by hard links (L) through the whole program: the
// same inode afterwards with the contents intact, a file of another mode
// skipped, a failed rename leaving the file as it was, and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "catalog/record_pool.h"
#include "tests/e2e/cleanup_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

ino_t InodeOf(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Three copies of one photo, the oldest in keep/ (the copy that stays by
// the rule "oldest"), one in same/ with its mode, one in private/ readable
// by its owner only; and two copies of a song.
class LinkCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy("keep/photo.jpg", "PHOTO-BYTES", 2015);
    Copy("same/photo.jpg", "PHOTO-BYTES", 2020);
    Copy("private/photo.jpg", "PHOTO-BYTES", 2021);
    fs::permissions(Path("private/photo.jpg"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(Path("keep/photo.jpg"), fs::perms(0644));
    fs::permissions(Path("same/photo.jpg"), fs::perms(0644));
    Copy("keep/song.mp3", "SONG", 2016);
    Copy("same/song.mp3", "SONG", 2022);
  }
  void Copy(const std::string& name, const std::string& contents, int year) {
    SetYear(tree_.File(name, contents), year);
  }
  fs::path Path(const std::string& name) const { return tree_.path() / name; }
  TempTree tree_;
};

TEST_F(LinkCopiesTest, TaggedCopiesBecomeLinksOfTheKeptOne) {
  const RunResult result = RunSteps(
      tree_.path(),
      {PickRule(2), Keys({CharKey('l')}),
       Check([] { EXPECT_EQ(MessageLine(), "Link all tagged files to their kept copy ?"); }),
       Keys({CharKey('y')}), Check([] {
         // The notice of the one file skipped, over the message.
         EXPECT_TRUE(ScreenHolds("1 file was not linked and stay tagged:"));
         EXPECT_TRUE(ScreenHolds("1 of another owner, group or mode"));
         EXPECT_EQ(MessageLine(), "2 files linked: 15 bytes freed");
       }),
       Keys({kEnter}), Check([] {
         // The linked files stay listed, untagged, shown as names of one file
         // with their kept copies; the skipped one stays tagged.
         EXPECT_EQ(Catalogue.DupCount, 5u);
         EXPECT_EQ(SharedMarks(), 4);
         EXPECT_EQ(Catalogue.TagCount, 1u);
       }),
       // A linked file is not "changed since the scan": F8 deletes it.
       BarTo("C:\\SAME\\"), Keys({kF8}),
       Check([] { EXPECT_EQ(MessageLine(), "Delete all tagged files ?"); }), Keys({CharKey('n')}),
       Check([] { EXPECT_EQ(MessageLine(), "Delete this file ?"); }), Keys({CharKey('y')}),
       Check([] { EXPECT_EQ(MessageLine(), "File deleted"); })});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(InodeOf(Path("private/photo.jpg")) == InodeOf(Path("keep/photo.jpg")), false);
  EXPECT_EQ(ReadFile(Path("private/photo.jpg")), "PHOTO-BYTES");
  EXPECT_EQ(ReadFile(Path("keep/photo.jpg")), "PHOTO-BYTES");
  EXPECT_EQ(ReadFile(Path("keep/song.mp3")), "SONG");
  // One of same/'s two files was deleted after it became a link: the other
  // is still a name of the kept file.
  const bool photoLeft = fs::exists(Path("same/photo.jpg"));
  const bool songLeft = fs::exists(Path("same/song.mp3"));
  EXPECT_NE(photoLeft, songLeft);
  if (photoLeft) {
    EXPECT_EQ(InodeOf(Path("same/photo.jpg")), InodeOf(Path("keep/photo.jpg")));
    EXPECT_EQ(ReadFile(Path("same/photo.jpg")), "PHOTO-BYTES");
  } else {
    EXPECT_EQ(InodeOf(Path("same/song.mp3")), InodeOf(Path("keep/song.mp3")));
  }
  // No temporary name is left behind.
  EXPECT_EQ(FilesBelow(tree_.path()).find(".vdx-"), std::string::npos) << FilesBelow(tree_.path());
}

TEST_F(LinkCopiesTest, AFailedRenameLeavesTheFileAsItWas) {
  const ino_t before = InodeOf(Path("same/photo.jpg"));
  const std::string refused = Path("same/photo.jpg").string();
  const RunResult result =
      RunSteps(tree_.path(),
               {PickRule(2), Keys({CharKey('L'), CharKey('Y')}), Check([] {
                  EXPECT_TRUE(ScreenHolds("1 refused by the system"));
                  EXPECT_EQ(MessageLine(), "1 file linked: 4 bytes freed");
                }),
                Keys({kEnter})},
               {"/m=alias"}, [refused](TestBackend& backend) {
                 backend.failRename = [refused](std::string_view host) { return host == refused; };
               });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(InodeOf(Path("same/photo.jpg")), before);
  EXPECT_EQ(ReadFile(Path("same/photo.jpg")), "PHOTO-BYTES");
  EXPECT_EQ(FilesBelow(tree_.path()),
            "keep/photo.jpg keep/song.mp3 private/photo.jpg same/photo.jpg same/song.mp3");
}

TEST_F(LinkCopiesTest, AFileChangedSinceTheScanIsNotLinked) {
  const RunResult result =
      RunSteps(tree_.path(), {PickRule(2), Check([this] {
                                // Same size, other bytes.
                                std::ofstream(Path("same/photo.jpg")) << "PHOTO-BYTEZ";
                              }),
                              Keys({CharKey('l'), CharKey('y')}),
                              Check([] { EXPECT_TRUE(ScreenHolds("1 changed since the scan")); }),
                              Keys({kEnter})});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(Path("same/photo.jpg")), "PHOTO-BYTEZ");
  EXPECT_NE(InodeOf(Path("same/photo.jpg")), InodeOf(Path("keep/photo.jpg")));
}

TEST_F(LinkCopiesTest, AFileReplacedByASymbolicLinkIsNotLinked) {
  const RunResult result =
      RunSteps(tree_.path(), {PickRule(2), Check([this] {
                                fs::remove(Path("same/photo.jpg"));
                                fs::create_symlink("../keep/photo.jpg", Path("same/photo.jpg"));
                              }),
                              Keys({CharKey('l'), CharKey('y')}),
                              Check([] { EXPECT_TRUE(ScreenHolds("1 changed since the scan")); }),
                              Keys({kEnter})});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(fs::is_symlink(Path("same/photo.jpg")));
}

TEST_F(LinkCopiesTest, AGroupWithEveryCopyTaggedKeepsThemAll) {
  // T on every line: no group has an untagged copy to link to.
  std::vector<std::uint16_t> keys;
  for (int k = 0; k < 5; ++k) keys.insert(keys.end(), {CharKey('t'), kDown});
  keys.insert(keys.end(), {CharKey('l'), CharKey('y')});
  const ino_t before = InodeOf(Path("same/photo.jpg"));
  const RunResult result =
      RunSteps(tree_.path(), {Keys(keys), Check([] {
                                EXPECT_EQ(Catalogue.TagCount, 5u);
                                EXPECT_TRUE(ScreenHolds("5 without an untagged copy to keep"));
                                EXPECT_EQ(MessageLine(), "0 files linked: 0 bytes freed");
                              }),
                              Keys({kEnter})});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(InodeOf(Path("same/photo.jpg")), before);
  EXPECT_EQ(FilesBelow(tree_.path()),
            "keep/photo.jpg keep/song.mp3 private/photo.jpg same/photo.jpg same/song.mp3");
}

// Two tagged names of one file beside the kept copy: replacing the first
// name sets the status-change time of the second, which still counts as
// unchanged and is linked too; so is every name afterwards, for F8.
TEST(LinkNamesTest, EveryNameOfATaggedFileIsLinked) {
  TempTree tree;
  SetYear(tree.File("keep/photo.jpg", "PHOTO"), 2010);
  SetYear(tree.File("a/photo.jpg", "PHOTO"), 2020);
  fs::create_directories(tree.path() / "b");
  fs::create_hard_link(tree.path() / "a/photo.jpg", tree.path() / "b/photo.jpg");
  const RunResult result = RunSteps(
      tree.path(),
      {PickRule(2), Check([] { EXPECT_EQ(Catalogue.TagCount, 2u); }),
       Keys({CharKey('l'), CharKey('y')}), Check([] {
         EXPECT_EQ(MessageLine(), "2 files linked: 5 bytes freed");
         EXPECT_EQ(Catalogue.TagCount, 0u);
         EXPECT_EQ(SharedMarks(), 3);
       }),
       BarTo("C:\\A\\"), Keys({kF8}), Check([] { EXPECT_EQ(MessageLine(), "Delete this file ?"); }),
       Keys({CharKey('y')}), Check([] { EXPECT_EQ(MessageLine(), "File deleted"); })});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(fs::exists(tree.path() / "a/photo.jpg"));
  EXPECT_EQ(InodeOf(tree.path() / "b/photo.jpg"), InodeOf(tree.path() / "keep/photo.jpg"));
}

TEST(LinkRefusalTest, RefusedWithoutTagsAndOnANameList) {
  TempTree tree;
  tree.File("a/SAME.TXT", "1");
  tree.File("b/SAME.TXT", "1");
  EXPECT_EQ(RunSteps(tree.path(),
                     {Keys({CharKey('l')}), Check([] {
                        EXPECT_TRUE(ScreenHolds("No files have been tagged.  Function cancelled."));
                      }),
                      Keys({kEnter})})
                .status,
            0);
  EXPECT_EQ(RunSteps(tree.path(),
                     {Keys({CharKey('t'), CharKey('L')}), Check([] {
                        EXPECT_TRUE(ScreenHolds("Linking needs a list of identical contents."));
                      }),
                      Keys({kEnter})},
                     {})
                .status,
            0);
  EXPECT_NE(InodeOf(tree.path() / "a/SAME.TXT"), InodeOf(tree.path() / "b/SAME.TXT"));
}

}  // namespace
}  // namespace vdx::e2e
