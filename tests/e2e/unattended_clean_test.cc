// The unattended clean-up (--keep, --act, --dry-run) and the line that ends
// a run without a terminal, through the whole program; and the interactive
// clean-up of a tree of copies in a few keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/e2e/cleanup_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Uses lstat, so a symbolic link gives its own inode and not that of its target. A path that
// cannot be examined gives 0, so compare inodes only where the files are known to exist.
ino_t InodeOf(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The lines of `text` that begin with one of the dry run's words.
std::set<std::string> DryRunLines(const std::string& text) {
  // A set, so that the expectations do not depend on the order in which the groups are handled.
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The tab belongs to the match: it keeps out ordinary messages that merely begin with the same
    // word.
    for (const char* word : {"delete\t", "link\t", "reflink\t", "total\t"}) {
      if (line.rfind(word, 0) == 0) lines.insert(line);
    }
  }
  return lines;
}

// The photos of MakeThreeFolderPhotos.
class UnattendedCleanTest : public ::testing::Test {
 protected:
  // Seven files in three groups: img1.jpg three times at 4 bytes, img2.jpg twice at 5 and img3.jpg
  // twice at 6. One copy of each kept frees 2 * 4 + 5 + 6 = 19 bytes, the figure in most tests
  // below.
  void SetUp() override { MakeThreeFolderPhotos(tree_); }
  fs::path Path(const std::string& name) const { return tree_.path() / name; }
  RunResult Run(std::vector<std::string> args) {
    return RunProgram(OnDriveC(tree_.path(), std::move(args)));
  }
  TempTree tree_;
  // For the JSON document and the trash: outside the scanned tree, they cannot turn up in the scan
  // or in the listing of what is left.
  TempTree outputs_;
};

// The second rule decides where the first finds nothing. img1 and img2 have a copy under main,
// which stays; img3 has none there, so the newest, in old/copy2/deep, is kept and the one in copy1
// goes.
TEST_F(UnattendedCleanTest, KeepAndDeleteInOneCommand) {
  const fs::path jsonPath = outputs_.path() / "dups.json";
  const RunResult result =
      Run({"--keep=under:" + Path("main").string() + ",newest", "--act=delete",
           "--json=" + jsonPath.string(), "/m=alias", "/l=" + std::string("out.txt")});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(FilesBelow(tree_.path()),
            "OUT.TXT main/img1.jpg main/img2.jpg old/copy2/deep/img3.jpg");
  EXPECT_NE(result.errors.find("vdx: deleted 4 files, 19 bytes freed\n"), std::string::npos)
      << result.errors;
  // The run's last line names what was scanned and what could be freed then.
  const std::string last = "vdx: scanned C: (" + fs::canonical(tree_.path()).string() +
                           "), 7 files, 3 groups, 7 files listed, 19 bytes could be freed\n";
  // Guards the subtraction below: with a shorter output the unsigned difference would wrap round
  // and substr would throw.
  ASSERT_GE(result.errors.size(), last.size());
  EXPECT_EQ(result.errors.substr(result.errors.size() - last.size()), last) << result.errors;

  // The JSON document says which files were tagged.
  const json doc = json::parse(ReadFile(jsonPath));
  // Each file's tagged flag is compared with whether the file is now gone from the disk. The total
  // of 4 shows that the loops did see the deleted files, as an empty document would pass the inner
  // checks.
  int tagged = 0;
  for (const json& group : doc["groups"]) {
    for (const json& file : group["files"]) {
      ASSERT_TRUE(file.contains("tagged")) << file.dump();
      const bool gone = !fs::exists(file["host_path"].get<std::string>());
      EXPECT_EQ(file["tagged"].get<bool>(), gone) << file.dump();
      tagged += gone ? 1 : 0;
    }
  }
  EXPECT_EQ(tagged, 4);
}

TEST_F(UnattendedCleanTest, ADryRunChangesNothingAndSaysWhatItWouldDo) {
  // Linking would put the inode of main/img1.jpg under this name while the listing of names stayed
  // the same, so only the inode shows that the file was left alone.
  const ino_t before = InodeOf(Path("copy1/img1.jpg"));
  const RunResult result =
      Run({"--keep=oldest", "--act=link", "--dry-run", "/m=alias", "/l=out.txt"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(FilesBelow(tree_.path()),
            "OUT.TXT copy1/img1.jpg copy1/img2.jpg copy1/img3.jpg main/img1.jpg main/img2.jpg "
            "old/copy2/deep/img1.jpg old/copy2/deep/img3.jpg");
  EXPECT_EQ(InodeOf(Path("copy1/img1.jpg")), before);
  const std::string root = fs::canonical(tree_.path()).string() + "/";
  // Each link line holds the copy to be replaced, then the file kept. img3.jpg has no copy in
  // main, so its kept file is the one in copy1. The total line gives the number of files and then
  // the bytes.
  const std::set<std::string> expected = {
      "link\t" + root + "copy1/img1.jpg\t" + root + "main/img1.jpg",
      "link\t" + root + "old/copy2/deep/img1.jpg\t" + root + "main/img1.jpg",
      "link\t" + root + "copy1/img2.jpg\t" + root + "main/img2.jpg",
      "link\t" + root + "old/copy2/deep/img3.jpg\t" + root + "copy1/img3.jpg",
      "total\t4\t19",
  };
  EXPECT_EQ(DryRunLines(result.output), expected) << result.output;
  EXPECT_NE(result.errors.find("vdx: would link 4 files, freeing 19 bytes\n"), std::string::npos)
      << result.errors;
}

TEST_F(UnattendedCleanTest, ADryRunOfDeletionsListsThem) {
  const RunResult result =
      Run({"--quiet", "--keep=shortest", "--act=delete", "--dry-run", "/m=alias", "/l=out.txt"});
  EXPECT_EQ(result.status, 0) << result.errors;
  const std::string root = fs::canonical(tree_.path()).string() + "/";
  // The shortest path wins: main is one character shorter than copy1, and copy1/img3.jpg is
  // shorter than old/copy2/deep/img3.jpg.
  const std::set<std::string> expected = {
      "delete\t" + root + "copy1/img1.jpg",
      "delete\t" + root + "old/copy2/deep/img1.jpg",
      "delete\t" + root + "copy1/img2.jpg",
      "delete\t" + root + "old/copy2/deep/img3.jpg",
      "total\t4\t19",
  };
  EXPECT_EQ(DryRunLines(result.output), expected) << result.output;
  EXPECT_TRUE(fs::exists(Path("copy1/img1.jpg")));
  // --quiet: no summary, as nothing would be left undone.
  EXPECT_EQ(result.errors.find("would delete"), std::string::npos) << result.errors;
}

TEST_F(UnattendedCleanTest, HardLinksReplaceTheCopiesAndASkippedFileEndsWithStatus1) {
  // Hard links share one mode, so joining these two would change the permissions of one of them.
  // The pair is skipped instead: 3 files are linked, 19 - 5 = 14 bytes are freed, and the file
  // left over turns the exit status to 1.
  fs::permissions(Path("copy1/img2.jpg"), fs::perms(0600));
  fs::permissions(Path("main/img2.jpg"), fs::perms(0644));
  const RunResult result = Run({"--keep=oldest", "--act=link", "/m=alias", "/l=out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.errors.find("vdx: linked 3 files, 14 bytes freed\n"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("vdx: 1 file not handled: 1 of another owner, group or mode\n"),
            std::string::npos)
      << result.errors;
  // Equal inodes prove that the names now share one file; the contents checked further down would
  // look the same for separate copies.
  EXPECT_EQ(InodeOf(Path("copy1/img1.jpg")), InodeOf(Path("main/img1.jpg")));
  EXPECT_EQ(InodeOf(Path("old/copy2/deep/img1.jpg")), InodeOf(Path("main/img1.jpg")));
  EXPECT_EQ(InodeOf(Path("old/copy2/deep/img3.jpg")), InodeOf(Path("copy1/img3.jpg")));
  EXPECT_NE(InodeOf(Path("copy1/img2.jpg")), InodeOf(Path("main/img2.jpg")));
  EXPECT_EQ(ReadFile(Path("copy1/img1.jpg")), "one!");
  EXPECT_EQ(ReadFile(Path("copy1/img2.jpg")), "two!!");
}

TEST_F(UnattendedCleanTest, DeletionsGoIntoTheTrashWhenOneIsGiven) {
  const fs::path trash = outputs_.Dir("trash");
  const RunResult result =
      Run({"--keep=oldest", "--act=delete", "--trash=" + trash.string(), "/m=alias", "/l=out.txt"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(
      result.errors.find("vdx: moved 4 files to the trash, which frees 19 bytes once emptied\n"),
      std::string::npos)
      << result.errors;
  // The oldest img3.jpg is the one in copy1, which is why that folder keeps a file while its other
  // two move.
  EXPECT_EQ(FilesBelow(tree_.path()), "OUT.TXT copy1/img3.jpg main/img1.jpg main/img2.jpg");
  EXPECT_EQ(FilesBelow(trash),
            "copy1/img1.jpg copy1/img2.jpg old/copy2/deep/img1.jpg old/copy2/deep/img3.jpg");
}

TEST_F(UnattendedCleanTest, TheCleanUpOptionsAreRefusedWhereTheyCannotWork) {
  // Each row pairs a command line with a part of the message it must cause: no list file and so no
  // unattended run, a missing or wrong mode, an unknown rule second in the list, and a directory
  // outside the scanned drive.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--keep=first", "/m=alias"}, "are for unattended runs"},
      {{"--keep=first", "/l=out.txt"}, "--keep needs /m=alias"},
      {{"--keep=first", "/m=name", "/l=out.txt"}, "--keep needs /m=alias"},
      {{"--keep=newest,biggest", "/m=alias", "/l=out.txt"}, "unknown rule \"biggest\""},
      {{"--keep=under:/", "/m=alias", "/l=out.txt"}, "lies in no drive"},
  };
  for (const auto& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
  }
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(UnattendedCleanTest, TheLastLineIsNotWrittenWithQuiet) {
  // Matching by name compares no contents, so the line has to stop after the files listed; the
  // newline in the expected text makes sure that it does.
  const RunResult loud = Run({"/m=name", "/l=out.txt"});
  EXPECT_EQ(loud.status, 0);
  // A list of equal names says nothing of what could be freed.
  EXPECT_NE(loud.errors.find("), 7 files, 3 groups, 7 files listed\n"), std::string::npos)
      << loud.errors;
  const RunResult quiet = Run({"--quiet", "/m=name", "/l=out2.txt"});
  EXPECT_EQ(quiet.errors.find("vdx: scanned"), std::string::npos) << quiet.errors;
}

// Three names but two files on the disk, since a/x.dat and b/x.dat are hard links to one. Keeping
// one copy frees 2 * 5 - 5 = 5 bytes, not the 10 that counting names would give.
TEST(ScanSummaryTest, NamesOfOneFileCountOnceInWhatCouldBeFreed) {
  TempTree tree;
  tree.File("a/x.dat", "12345");
  fs::create_directories(tree.path() / "b");
  fs::create_hard_link(tree.path() / "a/x.dat", tree.path() / "b/x.dat");
  tree.File("c/x.dat", "12345");
  const RunResult result = RunProgram(OnDriveC(tree.path(), {"/m=alias", "/l=out.txt"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.errors.find(", 3 files, 1 group, 3 files listed, 5 bytes could be freed\n"),
            std::string::npos)
      << result.errors;
}

// The summary's figures are what the JSON document of the same run gives:
// its groups and files, and, per group, the bytes of its distinct host files
// (device and inode) less one copy.
TEST(ScanSummaryTest, TheFiguresAreThoseOfTheJsonDocument) {
  // Nine files, of which eight are listed, as alone.dat has no copy. one.dat is three separate
  // files and frees 600 bytes; two.dat is three names for two files and frees 70; pair.dat is two
  // names for one file and frees nothing.
  TempTree tree;
  tree.File("a/one.dat", std::string(300, 'x'));
  tree.File("b/one.dat", std::string(300, 'x'));
  tree.File("c/one.dat", std::string(300, 'x'));
  tree.File("a/two.dat", std::string(70, 'y'));
  fs::create_directories(tree.path() / "d");
  fs::create_hard_link(tree.path() / "a/two.dat", tree.path() / "d/two.dat");
  tree.File("e/two.dat", std::string(70, 'y'));
  tree.File("a/pair.dat", std::string(9, 'z'));
  fs::create_hard_link(tree.path() / "a/pair.dat", tree.path() / "b/pair.dat");
  tree.File("a/alone.dat", "alone");
  TempTree outputs;
  const fs::path jsonPath = outputs.path() / "dups.json";
  const RunResult result =
      RunProgram(OnDriveC(tree.path(), {"--json=" + jsonPath.string(), "/m=alias", "/l=out.txt"}));
  ASSERT_EQ(result.status, 0) << result.errors;

  const json doc = json::parse(ReadFile(jsonPath));
  std::uint64_t groups = 0, listed = 0, freed = 0;
  for (const json& group : doc["groups"]) {
    ++groups;
    // Inode numbers are unique only within a filesystem, so the device is part of the key.
    std::set<std::pair<std::uint64_t, std::uint64_t>> hostFiles;
    std::uint64_t bytes = 0, size = 0;
    for (const json& file : group["files"]) {
      ++listed;
      size = file["size"].get<std::uint64_t>();
      // emplace reports true only for a pair not seen before, so a further hard link adds no
      // bytes.
      if (hostFiles.emplace(file["device"].get<std::uint64_t>(), file["inode"].get<std::uint64_t>())
              .second) {
        bytes += size;
      }
    }
    // The files of a group are equal in size, so the size read last serves as the one copy that
    // stays. For pair.dat this gives 9 - 9 = 0.
    freed += bytes - size;
  }
  EXPECT_EQ(groups, 3u);
  EXPECT_EQ(freed, 2u * 300 + 70);
  const std::string line = ", 9 files, " + std::to_string(groups) + " groups, " +
                           std::to_string(listed) + " files listed, " + std::to_string(freed) +
                           " bytes could be freed\n";
  EXPECT_NE(result.errors.find(line), std::string::npos) << line << result.errors;
}

// Copies of many photos in three folders: after the scan, the keys A, Down,
// Down (the rule "oldest"), Enter, F8 and Y leave one copy of each.
TEST(CleanUpKeysTest, SixKeysLeaveOneCopyOfEachContents) {
  TempTree tree;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "img" + std::to_string(i) + ".jpg";
    const std::string contents = "photo number " + std::to_string(i);
    SetYear(tree.File("photos/" + name, contents), 2015);
    SetYear(tree.File("backup/photos/" + name, contents), 2020);
    // Only even numbers get a third copy, so groups of two and of three are mixed. That makes 12 +
    // 6 = 18 files to delete. Contents are 14 bytes up to number 9 and 15 from 10 on: 170 bytes in
    // backup and 85 in the other folder, 255 together.
    if (i % 2 == 0) SetYear(tree.File("Copy of photos/" + name, contents), 2021);
  }
  const RunResult result = RunSteps(
      tree.path(), {Keys({CharKey('A'), kDown, kDown, kEnter, kF8, CharKey('y')}),
                    Check([] { EXPECT_EQ(MessageLine(), "18 files deleted: 255 bytes freed"); })});
  EXPECT_EQ(result.status, 0);
  std::set<std::string> left;
  std::istringstream in(FilesBelow(tree.path()));
  // Names are split at blanks, which suits the photos folder. A file left in "Copy of photos"
  // would fall into several words, the first of which fails the prefix check below.
  for (std::string name; in >> name;) left.insert(name);
  EXPECT_EQ(left.size(), 12u);
  for (const std::string& name : left) EXPECT_EQ(name.rfind("photos/", 0), 0u) << name;
}

}  // namespace
}  // namespace vdx::e2e
