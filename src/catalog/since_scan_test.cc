/*
 * Checks the comparison of a record with its file against real files in a temporary directory
 * mapped as drive C. Record writes a file and enters it in the catalogue from a directory search,
 * as a scan would. One test then alters looked-up facts in memory, one at a time, while the other
 * changes the file on the disk and has FileSinceScan look again.
 */
#include "catalog/since_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "catalog/catalogue_test_support.h"
#include "platform/dos/drives.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

class SinceScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    dir_ = fs::temp_directory_path() /
           ("vdx-since-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, dir_.string()}}, error)) << error;
    StartTestCatalogue();
    root_ = AddDirRecord(0, "C:");
  }
  void TearDown() override {
    DosUnmapDrives();
    fs::remove_all(dir_);
  }

  // The record of C:\NAME as a scan makes it, after writing the file.
  RecordRef Record(const char* name, const std::string& contents) {
    // The stream is a temporary, closed at the end of this statement, so the contents and times
    // are in place before the search reads them.
    std::ofstream(dir_ / name) << contents;
    FindRecord found;
    EXPECT_TRUE(DosFindFirst(std::string("C:\\") + name, 0, found)) << name;
    FoundEntry entry{found.attrib, found.time, found.date, found.size, {}, found.inode};
    std::strcpy(entry.name, found.name);
    // AddFileRecord takes the drive from the scan's state, not from an argument, so this has to be
    // set before the call.
    RunState.CurrentDrive = 2;
    AddFileRecord(root_, entry, found.stamp);
    return RecordPool.LastFileRef;
  }

  fs::path dir_;
  RecordRef root_ = 0;
};

// Only all facts equal make a file unchanged; the packed time never decides.
TEST_F(SinceScanTest, ComparesEveryFact) {
  const RecordRef file = Record("A", "1234");
  DosFileInfo scanned;
  ASSERT_TRUE(DosGetFileInfo("C:\\A", scanned));
  // The record came from a directory search and `scanned` from a path lookup; both must agree
  // before the altered copies below prove anything.
  ASSERT_EQ(CompareWithScan(file, scanned), SinceScan::kUnchanged);
  struct Case {
    const char* what;
    std::function<void(DosFileInfo&)> change;
  };
  const Case cases[] = {
      {"size", [](DosFileInfo& i) { ++i.size; }},
      {"inode", [](DosFileInfo& i) { ++i.inode; }},
      {"modification time by 1 ns", [](DosFileInfo& i) { ++i.stamp.mtime; }},
      {"status-change time by 1 ns", [](DosFileInfo& i) { --i.stamp.ctime; }},
      {"another mount", [](DosFileInfo& i) { i.onDrive = false; }},
      {"a directory", [](DosFileInfo& i) { i.attrib = kAttrDirectory; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one fact differs from the record.
    DosFileInfo now = scanned;
    c.change(now);
    EXPECT_EQ(CompareWithScan(file, now), SinceScan::kChanged) << c.what;
  }
  DosFileInfo otherDosTime = scanned;
  // Flipping the lowest bit gives a different value whatever the time was.
  otherDosTime.time ^= 1;
  otherDosTime.date ^= 1;
  EXPECT_EQ(CompareWithScan(file, otherDosTime), SinceScan::kUnchanged);
}

TEST_F(SinceScanTest, LooksAtTheFileAfresh) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    SinceScan expected;
  };
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, SinceScan::kUnchanged},
      {"read", [](const fs::path& p) { std::ifstream(p).get(); }, SinceScan::kUnchanged},
      {"removed", [](const fs::path& p) { fs::remove(p); }, SinceScan::kMissing},
      {"rewritten, same size",
       [](const fs::path& p) {
         // Putting the modification time back leaves size, inode and that time as recorded, so
         // only the status-change time can give the rewrite away.
         const auto when = fs::last_write_time(p);
         std::ofstream(p) << "4321";
         fs::last_write_time(p, when);
       },
       SinceScan::kChanged},
      {"made read-only",
       [](const fs::path& p) {
         // Changing permissions moves the status-change time but not the contents or the
         // modification time.
         fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove);
       },
       SinceScan::kChanged},
      {"a link to itself put in its place",
       [](const fs::path& p) {
         // The link leads to the very file that was recorded, so a lookup that followed it would
         // wrongly find everything unchanged.
         fs::rename(p, p.string() + ".old");
         fs::create_symlink(p.filename().string() + ".old", p);
       },
       SinceScan::kChanged},
      {"a directory put in its place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       SinceScan::kChanged},
  };
  for (const Case& c : cases) {
    StartTestCatalogue();
    // The reference from SetUp belongs to the catalogue just discarded, so the root is added again
    // for Record to use.
    root_ = AddDirRecord(0, "C:");
    // Clears what the case before left behind, such as A.old or a directory named A.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    const RecordRef file = Record("A", "1234");
    c.change(dir_ / "A");
    EXPECT_EQ(FileSinceScan(file), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vdx
