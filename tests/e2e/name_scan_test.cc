// F5 in NAME mode on a small tree: the walk, the list lines, the counters and
// the cursor bar; and Esc during the walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Sets a file's modification time to a local time.
void SetTime(const fs::path& path, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class NameScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto file = [this](const std::string& name, std::size_t size, int day) {
      SetTime(tree_.File(name, std::string(size, 'x')), 2024, 3, day, 14, 5, 6);
    };
    file(".config", 10, 1);
    file(".hidden/readme.txt", 20, 2);
    file("README.TXT", 30, 3);
    file("sub/.config", 40, 4);
    file("sub/deep/README.TXT", 50, 5);
    file("sub/readme.txt", 1234567, 6);
    file("unique.doc", 70, 7);
    fs::create_symlink("README.TXT", tree_.path() / "link");
    fs::create_symlink("sub", tree_.path() / "linkdir");
    ASSERT_EQ(mkfifo((tree_.path() / "fifo").c_str(), 0600), 0);
  }

  RunOptions Options() { return OnDriveC(tree_.path()); }

  TempTree tree_;
};

TEST_F(NameScanTest, ListsNameDuplicatesWithTheCursorBarOnTheFirst) {
  RunOptions options = Options();
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(2, 1, 20), "Directories:      5 ");
      EXPECT_EQ(Row(3, 1, 20), "Files      :      7 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      6 ");
      EXPECT_EQ(Row(1, 14, 10), "C:\\SUB\\   ");
      EXPECT_EQ(Row(8, 27, 52), " CONFIG~1        14:05  03-04-2024        40      1 ");
      EXPECT_EQ(Row(9, 27, 52), " CONFIG~1        14:05  03-01-2024        10      1 ");
      EXPECT_EQ(Row(10, 27, 52), " README.TXT      14:05  03-06-2024   1234567      2 ");
      EXPECT_EQ(Row(11, 27, 52), " README.TXT      14:05  03-05-2024        50      2 ");
      EXPECT_EQ(Row(12, 27, 52), " README.TXT      14:05  03-03-2024        30      2 ");
      EXPECT_EQ(Row(13, 27, 52), " README.TXT      14:05  03-02-2024        20      2 ");
      EXPECT_EQ(Row(14, 27, 52), std::string(52, ' '));
      EXPECT_EQ(Attrs(8, 27, 2), "1E1E");
      EXPECT_EQ(Attrs(9, 27, 2), "5757");
      // The duplicate bytes: all listed files are on C:.
      EXPECT_EQ(Row(4, 36, 10), "   1234717");
      EXPECT_EQ(Row(4, 50, 10), "1234717   ");
    });
    backend.Key(kDown);
    backend.Key(kDown);
    backend.Then([] {
      EXPECT_EQ(Attrs(8, 27, 1), "57");
      EXPECT_EQ(Attrs(10, 27, 1), "1E");
      EXPECT_EQ(Row(1, 14, 10), "C:\\SUB\\   ");
    });
    backend.Key(kEnd);
    backend.Then([] {
      EXPECT_EQ(Attrs(13, 27, 1), "1E");
      EXPECT_EQ(Attrs(10, 27, 1), "57");
      EXPECT_EQ(Row(1, 14, 14), "C:\\HIDDEN~1\\  ");
    });
    backend.Key(kHome);
    backend.Then([] { EXPECT_EQ(Attrs(8, 27, 1), "1E"); });
    backend.Key(kEsc);
  };
  const RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
}

// What the backend draws when the command loop waits after a scan: the
// counts are held back during the walk and the grouping, and must be the
// final ones by then.
TEST_F(NameScanTest, DrawnCountsAfterTheScanAreTheFinalOnes) {
  RunOptions options = Options();
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([&backend] {
      EXPECT_NE(backend.PresentedRow(2).find("Directories:      5 "), std::string::npos);
      EXPECT_NE(backend.PresentedRow(3).find("Files      :      7 "), std::string::npos);
      EXPECT_NE(backend.PresentedRow(4).find("Duplicates :      6 "), std::string::npos);
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(NameScanTest, SecondF5RegroupsWithoutScanningAndF4FlipsTheMode) {
  RunOptions options = Options();
  options.script = [this](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([this] {
      // A file added now is not seen: the catalogue is reused.
      std::ofstream(tree_.path() / "readme.txt.new") << "x";
    });
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(3, 1, 20), "Files      :      7 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      6 ");
    });
    backend.Key(kF4);
    backend.Then([] { EXPECT_EQ(Row(4, 62, 11), "Mode: ALIAS"); });
    backend.Key(kF4);
    backend.Then([] { EXPECT_EQ(Row(4, 62, 11), "Mode: NAME "); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(NameScanTest, EscDuringTheWalkGroupsWhatWasScannedAndRescansNextTime) {
  RunOptions options = Options();
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    // The walk looks at the keyboard once per file and directory: Esc after
    // the third look stops it inside the tree.
    backend.KeyAfterPolls(kEsc, 3);
    backend.Then([] {
      EXPECT_EQ(Row(3, 1, 20), "Files      :      2 ");
      EXPECT_EQ(Row(8, 27, 38), std::string(14, ' ') + "NO DUPLICATE FILES FOUND");
    });
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(3, 1, 20), "Files      :      7 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      6 ");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST(NameScanDrivesTest, EscDuringTheSecondOfThreeDrives) {
  TempTree c, d, e;
  c.File("SAME.TXT", "c");
  d.File("SAME.TXT", "d");
  for (int i = 0; i < 20; ++i) d.File("more/F" + std::to_string(i) + ".TXT", "x");
  e.File("SAME.TXT", "e");
  RunOptions options;
  options.args = {"--drive=C:" + c.path().string(), "--drive=D:" + d.path().string(),
                  "--drive=E:" + e.path().string(), "/d=cde"};
  options.workingDir = c.path();
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    // C: takes two looks at the keyboard (its root and one file); D: stops
    // after its root, SAME.TXT and the directory MORE.
    backend.KeyAfterPolls(kEsc, 4);
    backend.Then([] {
      // C:'s file and D:'s SAME.TXT were scanned and grouped; E: was not.
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      2 ");
      EXPECT_EQ(Row(8, 27, 13), " SAME.TXT    ");
      EXPECT_EQ(Row(10, 27, 13), "             ");
    });
    backend.Key(kF5);
    backend.Then([] { EXPECT_EQ(Row(4, 1, 20), "Duplicates :      3 "); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// Four files A, A, B, B in the root: the walk looks at the keyboard five
// times (the root and each file), the sort twice (after each gap), the name
// grouping once before each possible group.
class PassAbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A", "dir1/A", "B", "dir2/B"}) tree_.File(name, "x");
  }
  RunOptions Options(int polls, std::function<void()> check) {
    RunOptions options = OnDriveC(tree_.path());
    options.script = [polls, check](TestBackend& backend) {
      backend.Key(kF5);
      backend.KeyAfterPolls(kEsc, polls);
      backend.Then(check);
      backend.Key(kF5);
      backend.Then([] { EXPECT_EQ(Row(4, 1, 20), "Duplicates :      4 "); });
      backend.Key(kEsc);
    };
    return options;
  }
  TempTree tree_;
};

TEST_F(PassAbortTest, EscDuringTheSortLosesTheList) {
  // Root, A, B, DIR1, its A, DIR2, its B: seven looks in the walk.
  EXPECT_EQ(RunProgram(Options(7,
                               [] {
                                 EXPECT_EQ(Row(2, 1, 20), "Directories:      1 ");
                                 EXPECT_EQ(Row(3, 1, 20), "Files      :      0 ");
                                 EXPECT_EQ(Row(8, 41, 24), "NO DUPLICATE FILES FOUND");
                               }))
                .status,
            0);
}

TEST_F(PassAbortTest, EscDuringTheGroupingKeepsTheGroupsFound) {
  EXPECT_EQ(RunProgram(Options(7 + 2 + 1,
                               [] {
                                 EXPECT_EQ(Row(3, 1, 20), "Files      :      4 ");
                                 EXPECT_EQ(Row(4, 1, 20), "Duplicates :      2 ");
                                 EXPECT_EQ(Row(8, 27, 13), " A           ");
                                 EXPECT_EQ(Row(9, 27, 13), " A           ");
                               }))
                .status,
            0);
}

// The counts change for every file and are written into the screen only when
// it is drawn: what the backend draws at a key wait in the middle of the walk
// (the out-of-memory notice) and after it must be the counts of that moment.
TEST(NameScanCountsTest, DrawnCountsAreCurrentAtAKeyWaitDuringTheWalk) {
  TempTree tree;
  for (int i = 0; i < 500; ++i) tree.File("many/F" + std::to_string(i) + ".TXT", "x");
  RunOptions options = OnDriveC(tree.path(), {"--memory=20000"});
  auto atNotice = std::make_shared<std::vector<std::string>>();
  options.script = [atNotice](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([atNotice, &backend] {
      for (int row : {2, 3}) atNotice->push_back(backend.PresentedRow(row));
      // The walk is in MANY, entered from the root.
      EXPECT_NE(backend.PresentedRow(1).find("Path       : C:\\MANY\\" + std::string(56, ' ')),
                std::string::npos)
          << backend.PresentedRow(1);
      EXPECT_NE(backend.PresentedRow(12).find("Too little memory"), std::string::npos);
    });
    backend.Key(kSpace);
    backend.Then([atNotice, &backend] {
      ASSERT_EQ(atNotice->size(), 2u);
      EXPECT_EQ(backend.PresentedRow(2), (*atNotice)[0]);
      EXPECT_EQ(backend.PresentedRow(3), (*atNotice)[1]);
      EXPECT_NE(backend.PresentedRow(2).find("Directories:      3 "), std::string::npos);
      EXPECT_EQ(backend.PresentedRow(3).find("Files      :      0 "), std::string::npos);
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
