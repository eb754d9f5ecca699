/*
 * Runs CompareFiles on real files in a temporary host directory mapped as a DOS drive. The fixture
 * sets up the directory before each test and removes it afterwards; Compare writes two files,
 * opens them through the DOS layer and returns the result. The cases cover block boundaries,
 * starting offsets, the two refusal statuses and a failing read.
 */
#include "detect/compare_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dos/drives.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

class CompareFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    root_ = fs::temp_directory_path() / ("vdx-compare-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    std::string error;
    // Drive 2 is C, counting from 0 = A, hence the C: paths in the tests.
    ASSERT_TRUE(DosMapDrives({{2, root_.string()}}, error)) << error;
  }
  void TearDown() override {
    MemSetLimit(0);
    DosUnmapDrives();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::int16_t Compare(const std::string& a, const std::string& b) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // DosOpenRead.
    std::ofstream(root_ / "a", std::ios::binary) << a;
    std::ofstream(root_ / "b", std::ios::binary) << b;
    const int ha = DosOpenRead("C:\\A");
    const int hb = DosOpenRead("C:\\B");
    const std::int16_t result = CompareFiles(ha, hb);
    DosClose(ha);
    DosClose(hb);
    return result;
  }

  fs::path root_;
};

TEST_F(CompareFilesTest, IdenticalOnlyWhenEveryByteAgrees) {
  const std::string block(512, 'k');
  // 32700 bytes are read as 512, 16000, 16000 and 188, so a changed last byte falls in the short
  // block.
  const std::string longer(16000 * 2 + 700, 'm');
  const struct {
    std::string a, b;
    std::int16_t same;
  } cases[] = {
      {"", "", 1},
      {"x", "x", 1},
      {"x", "", 0},
      {block, block, 1},  // a full first block, then nothing
      {block + "y", block + "y", 1},
      {block, block + "y", 0},  // one ends after the first block
      {block + "y", block + "z", 0},
      {longer, longer, 1},
      {longer, longer.substr(0, longer.size() - 1) + "n", 0},  // the last byte
      {longer, longer + "m", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.same) << c.a.size() << " / " << c.b.size();
    EXPECT_EQ(CompareStatus, kCompareRan);
  }
}

TEST_F(CompareFilesTest, ReadsFromTheCurrentPositions) {
  std::ofstream(root_ / "a", std::ios::binary) << "1234same";
  std::ofstream(root_ / "b", std::ios::binary) << "99same";
  const int ha = DosOpenRead("C:\\A");
  const int hb = DosOpenRead("C:\\B");
  ASSERT_TRUE(DosSeek(ha, 4));
  ASSERT_TRUE(DosSeek(hb, 2));
  EXPECT_EQ(CompareFiles(ha, hb), 1);
  DosClose(ha);
  DosClose(hb);
}

TEST_F(CompareFilesTest, WhyItCouldNotCompare) {
  std::ofstream(root_ / "a", std::ios::binary) << "same";
  const int ha = DosOpenRead("C:\\A");
  EXPECT_EQ(CompareFiles(ha, -1), 0);
  EXPECT_EQ(CompareStatus, kCompareNotOpen);
  // The first 16000-byte buffer leaves at most 4000 of the 20000, too little for the second.
  MemSetLimit(MemInUse() + 20000);  // room for one buffer, not two
  const int hb = DosOpenRead("C:\\A");
  EXPECT_EQ(CompareFiles(ha, hb), 0);
  EXPECT_EQ(CompareStatus, kCompareNoMemory);
  MemSetLimit(0);
  // The refused calls read nothing, so both handles still stand at the start of the file.
  EXPECT_EQ(CompareFiles(ha, hb), 1);
  DosClose(ha);
  DosClose(hb);
}

TEST_F(CompareFilesTest, AReadErrorMeansDifferent) {
  // The contents are equal, so only the failed read of b can give 0.
  TestBackend::Active()->failRead = [](std::string_view host) { return host.ends_with("/b"); };
  EXPECT_EQ(Compare("same", "same"), 0);
}

}  // namespace
}  // namespace vdx
