#include "detect/late_looks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/directory_walk.h"
#include "catalog/drive_table.h"
#include "detect/gap_sort.h"
#include "detect/name_groups.h"
#include "platform/dos/drives.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

// What a record holds of its file, by its path.
struct Facts {
  std::uint8_t attrib;
  std::uint16_t time, date;
  std::uint64_t size, inode;
  FileStamp stamp;
  bool operator==(const Facts&) const = default;
};

// A scratch tree mapped as drive C: and scanned as the run sequence scans
// it, with or without looking at its files.
class LateLooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    root_ = fs::temp_directory_path() /
            ("vdx-late-" + std::to_string(std::random_device{}()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Names that repeat (with their own sizes and times, one read-only) and
    // names that do not.
    File("a/same.txt", "12345", 1'000'000'000);
    File("b/same.txt", "1234567", 1'200'000'000);
    File("c/same.txt", "1", 1'300'000'000);
    fs::permissions(root_ / "c/same.txt", fs::perms::owner_read);
    File("a/gone.dat", "gone", 1'100'000'000);
    File("b/gone.dat", "gone", 1'100'000'000);
    File("a/dir.dat", "was a file", 1'100'000'000);
    File("c/dir.dat", "x", 1'100'000'000);
    File("b/link.dat", "was a file", 1'100'000'000);
    File("c/link.dat", "x", 1'100'000'000);
    File("a/only.one", "unique", 1'100'000'000);
    File("d/deep/er/same.txt", "", 1'400'000'000);
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, root_.string()}}, error)) << error;
  }
  void TearDown() override {
    DosScanLeavesFiles(false);
    DosUnmapDrives();
    std::error_code ignored;
    fs::permissions(root_ / "c/same.txt", fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  void File(const std::string& relative, const std::string& contents, time_t mtime) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << contents;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / relative).c_str(), times, 0), 0);
  }

  // Scans drive C: into a fresh catalogue and sorts it by name.
  static void Scan(bool leaveFiles) {
    StartTestCatalogue();
    DosScanLeavesFiles(leaveFiles);
    RunState.CurrentDrive = 2;
    ASSERT_TRUE(LogToDrive());
    DosBeginScan(1u << 2);
    const RecordRef root = AddDirRecord(0, "C:");
    WalkDirectory(root, "");
    DosEndScan();
    DosScanLeavesFiles(false);
    BuildFileTable();
    SortByName();
  }

  // Every file of the catalogue, by its path, with its facts.
  static std::map<std::string, Facts> Files() {
    std::map<std::string, Facts> files;
    for (std::uint32_t p = 0; p < Catalogue.FileCount; ++p) {
      const RecordRef ref = Catalogue.FileTable[p];
      const FileRecord& file = FileAt(ref);
      const FoundEntry& f = file.found;
      files[BuildFilePath(file)] =
          Facts{f.attrib, f.time, f.date, f.size, f.inode, FileStampOf(ref)};
    }
    return files;
  }
  // The files in the file chain, which must be the table's.
  static std::uint32_t ChainLength() {
    std::uint32_t n = 0;
    for (RecordRef ref = RecordPool.LastFileRef; ref != 0; ref = FileAt(ref).prev) ++n;
    return n;
  }

  fs::path root_;
};

TEST_F(LateLooksTest, FilesLookedAtLaterHaveTheFactsOfAScanThatLooked) {
  Scan(false);
  const std::map<std::string, Facts> looked = Files();
  ASSERT_EQ(looked.size(), 11u);
  EXPECT_EQ(looked.at("C:\\C\\SAME.TXT").attrib & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(FilesWithFactsLater(), 0u);

  Scan(true);
  // The directory records tell the files apart from the directories: none
  // was looked at.
  ASSERT_EQ(FilesWithFactsLater(), 11u);
  LookAtLateFiles(LateLooks::kRepeatedNames);
  // All but the one unique name.
  EXPECT_EQ(FilesWithFactsLater(), 1u);
  std::map<std::string, Facts> later = Files();
  EXPECT_EQ(later.size(), looked.size());
  const Facts unique = later.at("C:\\A\\ONLY.ONE");
  EXPECT_EQ(unique.size, 0u);
  later.erase("C:\\A\\ONLY.ONE");
  for (const auto& [path, facts] : later) EXPECT_EQ(facts, looked.at(path)) << path;

  LookAtLateFiles(LateLooks::kAll);
  EXPECT_EQ(FilesWithFactsLater(), 0u);
  EXPECT_EQ(Files(), looked);
}

// Between the scan and the look, one file of a repeated name is removed, one
// becomes a directory and one a symbolic link: they leave the catalogue as
// files the scan never found, and their names' other files stay alone.
TEST_F(LateLooksTest, FilesNoLongerFoundLeaveTheCatalogue) {
  Scan(true);
  ASSERT_EQ(Catalogue.FileCount, 11u);
  fs::remove(root_ / "a/gone.dat");
  fs::remove(root_ / "a/dir.dat");
  fs::create_directory(root_ / "a/dir.dat");
  fs::remove(root_ / "b/link.dat");
  fs::create_symlink(root_ / "c/link.dat", root_ / "b/link.dat");
  LookAtLateFiles(LateLooks::kRepeatedNames);
  EXPECT_EQ(Catalogue.FileCount, 8u);
  EXPECT_EQ(ChainLength(), 8u);
  const std::map<std::string, Facts> files = Files();
  for (const char* path : {"C:\\A\\GONE.DAT", "C:\\A\\DIR.DAT", "C:\\B\\LINK.DAT"}) {
    EXPECT_EQ(files.count(path), 0u) << path;
  }
  // The table is still in name order, and groups only the names left twice.
  FindNameGroups();
  std::vector<std::string> listed;
  for (std::uint32_t i = 0; i < Catalogue.DupCount; ++i) {
    listed.push_back(std::string(ListFile(i).found.name) + "/" + std::to_string(ListFile(i).group));
  }
  EXPECT_EQ(listed,
            (std::vector<std::string>{"SAME.TXT/1", "SAME.TXT/1", "SAME.TXT/1", "SAME.TXT/1"}));
}

}  // namespace
}  // namespace vdx
