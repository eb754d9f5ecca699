/*
 * Checks the record pool by building small catalogues and reading back their offsets, counters,
 * paths, tables and stamps. The pool and the catalogue are globals shared by the tests, so the
 * fixture starts them anew before each one. RecordPool.LastFileRef names just the newest file,
 * which is why tests that need a file's reference read it right after the add. The later tests
 * press on the limits: a pool filled to its last byte, thousands of stamps, and memory that runs
 * out.
 */
#include "catalog/record_pool.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "core/run_state.h"
#include "platform/host/memory.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class RecordPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    StartTestCatalogue();
  }
  // The memory limit outlives a test, so it is put back to 0 here however the test ended.
  void TearDown() override { MemSetLimit(0); }
};

TEST_F(RecordPoolTest, ResetLeavesOnlyTheTopRecord) {
  EXPECT_EQ(Catalogue.DirCount, 1u);
  EXPECT_EQ(Catalogue.FileCount, 0u);
  EXPECT_EQ(Catalogue.DupCount, 0u);
  // The top record is one packed DirRecord of 17 bytes at offset 0, so the next free byte is at
  // 17.
  EXPECT_EQ(RecordPool.PoolNext, 17u);
  EXPECT_EQ(RecordPool.PoolRoom, static_cast<std::int64_t>(RecordPool.PoolSize) - 17);
  EXPECT_EQ(RunState.RescanNeeded, 1);
  EXPECT_EQ(RecordPool.LastFileRef, 0u);
}

TEST_F(RecordPoolTest, BuildsPathsFromTheRecordChain) {
  const RecordRef root = AddDirRecord(0, "D:");
  EXPECT_EQ(root, 17u);
  const RecordRef a = AddDirRecord(root, "A");
  const RecordRef b = AddDirRecord(a, "B");
  EXPECT_EQ(BuildDirPath(0), "");
  EXPECT_EQ(BuildDirPath(root), "D:\\");
  EXPECT_EQ(BuildDirPath(b), "D:\\A\\B\\");
  AddTestFile(b, "X.TXT", 1);
  EXPECT_EQ(BuildFilePath(FileAt(RecordPool.LastFileRef)), "D:\\A\\B\\X.TXT");
  // The top record counts too: with D:, A and B it makes four.
  EXPECT_EQ(Catalogue.DirCount, 4u);
}

// Paths of every depth around the few levels kept on the way up, appended
// behind text already there; names of all lengths up to 12.
TEST_F(RecordPoolTest, AppendsPathsOfAnyDepth) {
  RecordRef dir = AddDirRecord(0, "E:");
  std::string expected = "E:\\";
  for (int depth = 1; depth <= 40; ++depth) {
    // Lengths run through 1 to 12: depth 11 gives 12 letters, the most a record holds, and depth
    // 12 is back at one.
    const std::string name = std::string(1 + depth % 12, static_cast<char>('A' + depth % 26));
    dir = AddDirRecord(dir, name.c_str());
    expected += name + "\\";
    std::string out = "x";
    AppendDirPath(out, dir);
    ASSERT_EQ(out, "x" + expected) << depth;
    ASSERT_EQ(BuildDirPath(dir), expected) << depth;
  }
}

TEST_F(RecordPoolTest, FileTableListsNewestFirst) {
  const RecordRef root = AddDirRecord(0, "C:");
  for (const char* name : {"FIRST", "SECOND", "THIRD"}) AddTestFile(root, name, 5);
  BuildFileTable();
  ASSERT_NE(Catalogue.FileTable, nullptr);
  ASSERT_NE(Catalogue.DupIndex, nullptr);
  EXPECT_STREQ(TableFile(0).found.name, "THIRD");
  EXPECT_STREQ(TableFile(2).found.name, "FIRST");
  EXPECT_EQ(FileDrive(TableFile(0)), 2);
}

TEST_F(RecordPoolTest, NoFilesMeansNoTables) {
  AddDirRecord(0, "C:");
  BuildFileTable();
  EXPECT_EQ(Catalogue.FileTable, nullptr);
  EXPECT_EQ(Catalogue.DupIndex, nullptr);
}

TEST_F(RecordPoolTest, GrowsOnlyWhenARecordDoesNotFit) {
  // Fill the room to the last byte with file and directory (17-byte)
  // records: up to 17 files and the dirs cover every remainder.
  constexpr std::int64_t kFileBytes = sizeof(FileRecord);
  const std::int64_t room = RecordPool.PoolRoom;
  int files = 0;
  while ((room - kFileBytes * files) % 17 != 0) ++files;
  // With a pool of 16000 bytes the room is 15983: 16 files take 768 bytes, and the 15215 left are
  // exactly 895 directory records.
  const std::int64_t dirs = (room - kFileBytes * files) / 17;
  const std::uint64_t size = RecordPool.PoolSize;
  for (int i = 0; i < files; ++i) AddTestFile(0, "F", 1);
  for (std::int64_t i = 0; i < dirs; ++i) AddDirRecord(0, "D");
  // A record that ends exactly on the last byte must not make the pool grow; only the next one
  // does.
  EXPECT_EQ(RecordPool.PoolRoom, 0);
  EXPECT_EQ(RecordPool.PoolSize, size);
  AddDirRecord(0, "ONE.MORE");
  EXPECT_EQ(RecordPool.PoolSize, size + kPoolStep);
  EXPECT_EQ(RecordPool.PoolRoom, static_cast<std::int64_t>(kPoolStep) - 17);
}

// Each file's stamp comes back by its record, whatever the directories
// among the files, over many blocks of stamps, and again after a reset.
TEST_F(RecordPoolTest, StampsComeBackByTheirRecords) {
  for (int round = 0; round < 2; ++round) {
    StartTestCatalogue();
    std::vector<std::pair<RecordRef, FileStamp>> files;
    RecordRef dir = AddDirRecord(0, "C:");
    for (std::int64_t i = 0; i < 3000; ++i) {
      // Directories fall unevenly among the files (i = 0, 7, 11, 14 and so on), so a file's place
      // cannot be had by just dividing its offset by the record size.
      if (i % 7 == 0 || i % 11 == 0) dir = AddDirRecord(dir, "D");
      // Adding the round makes a stamp left over from the first round wrong by 1 ns. The
      // status-change times run from 0 downwards, which covers negative times.
      const FileStamp stamp{1'700'000'000'000'000'000 + i * 1'000'003 + round, -i * 999'983};
      AddTestFile(dir, "F", 1, 2, PackDate(1990, 3, 7), PackTime(14, 5, 0), 0x20, stamp);
      files.emplace_back(RecordPool.LastFileRef, stamp);
    }
    for (const auto& [ref, stamp] : files) ASSERT_EQ(FileStampOf(ref), stamp) << ref;
  }
}

TEST_F(RecordPoolTest, OutOfMemoryStopsRecordingAndKeepsThePool) {
  const RecordRef root = AddDirRecord(0, "C:");
  // With the limit at what is already in use, further allocations fail, so files are added only
  // while the memory already held has room.
  MemSetLimit(MemInUse());
  TestBackend::Active()->Key(0x011B);  // acknowledges the notice
  while (!RunState.MemoryExhausted) AddTestFile(root, "F", 1);
  const std::uint64_t next = RecordPool.PoolNext;
  const std::uint32_t files = Catalogue.FileCount;
  AddTestFile(root, "G", 1);
  EXPECT_EQ(AddDirRecord(root, "D"), 0u);
  EXPECT_EQ(RecordPool.PoolNext, next);
  EXPECT_EQ(Catalogue.FileCount, files);
  // A failed add must also keep the rule that PoolRoom is PoolSize minus PoolNext.
  EXPECT_EQ(RecordPool.PoolRoom, static_cast<std::int64_t>(RecordPool.PoolSize - next));
  MemSetLimit(0);
  ResetCatalogue();
  EXPECT_EQ(RunState.MemoryExhausted, 0);
}

}  // namespace
}  // namespace vdx
