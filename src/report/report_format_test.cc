#include "report/report_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "platform/dos/drives.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

class ReportFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    dir_ = fs::temp_directory_path() /
           ("vdx-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, dir_.string()}}, error)) << error;
    StartTestCatalogue();
    ScanSettings = ScanSettingsRecord{};
    ScanSettings.OutputName = "DUPS.TXT";
  }
  void TearDown() override {
    DosUnmapDrives();
    fs::remove_all(dir_);
  }

  // Catalogue with two groups; the list holds them in the given order.
  void BuildList() {
    const RecordRef c = AddDirRecord(0, "C:");
    const RecordRef dos = AddDirRecord(c, "DOS");
    RecordRef deep = c;
    for (const char* name :
         {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"}) {
      deep = AddDirRecord(deep, name);
    }
    const RecordRef d = AddDirRecord(0, "D:");
    AddTestFile(dos, "FORMAT.COM", 1234, 2, PackDate(1990, 3, 7), PackTime(14, 5, 6));
    AddTestFile(c, "FORMAT.COM", 1234, 2, PackDate(2023, 12, 25), PackTime(9, 0, 0));
    AddTestFile(deep, "LONGNAME.TXT", 1000000000, 2, 0, 0);
    AddTestFile(d, "LONGNAME.TXT", 0, 3, 0, 0);
    BuildFileTable();
    // Newest first in the table: D:\LONGNAME.TXT at 0 ... C:\DOS\FORMAT.COM at 3.
    const std::uint32_t order[] = {3, 2, 1, 0};
    const std::uint32_t groups[] = {1, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
      Catalogue.DupIndex[i] = order[i];
      TableFile(order[i]).group = groups[i];
    }
    Catalogue.DupCount = 4;
  }

  std::string Written() {
    std::ifstream in(dir_ / "DUPS.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(ReportFormatTest, WritesHeaderAndBodyByteForByte) {
  BuildList();
  DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WriteListHeader(stream));
  ASSERT_TRUE(WriteListBody(stream));
  ASSERT_TRUE(DosCloseStream(stream));

  const std::string text = Written();
  const std::string expectedTop =
      "                                                 VARDEX - V1.51 \r\n"
      "\r\n";
  const std::string expectedRest =
      "\r\n"
      "Duplicates found by comparison of file NAMES.\r\n"
      "\r\n"
      "\r\n"
      "        Path and file name                                         File date    File time"
      "   File size   Group\r\n"
      "\r\n"
      "C:\\DOS\\FORMAT.COM                                                   3-07-1990   14:05:06"
      "         1234       1\r\n"
      "C:\\FORMAT.COM                                                      12-25-2023   09:00:00"
      "         1234       1\r\n"
      "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\LONGNAME.TXT 0-00-1980   "
      "00:00:00    1000000000       3\r\n"
      "D:\\LONGNAME.TXT                                                     0-00-1980   00:00:00"
      "            0       3\r\n";
  ASSERT_EQ(text.substr(0, expectedTop.size()), expectedTop);
  const std::size_t dateLineEnd = text.find("\r\n", expectedTop.size());
  ASSERT_NE(dateLineEnd, std::string::npos);
  const std::string dateLine = text.substr(expectedTop.size(), dateLineEnd - expectedTop.size());
  EXPECT_TRUE(std::regex_match(
      dateLine,
      std::regex(
          R"(Duplicate file list DUPS\.TXT created on ([1-9]|1[0-2])/([1-9]|[12][0-9]|3[01])/20[0-9]{2} at [0-2][0-9]:[0-5][0-9]:[0-5][0-9])")))
      << dateLine;
  EXPECT_EQ(text.substr(dateLineEnd + 2), expectedRest);
}

// The mode line names the mode that built the list, whatever F4 has set for
// the next F5 since.
TEST_F(ReportFormatTest, ModeLineFollowsTheListNotTheNextMode) {
  const struct {
    std::int16_t listMode;
    std::int16_t nextMode;
    const char* line;
  } cases[] = {
      {kModeAlias, kModeAlias,
       "\r\nDuplicates found by comparison of contents using ALIAS mode.\r\n"},
      {kModeAlias, kModeName,
       "\r\nDuplicates found by comparison of contents using ALIAS mode.\r\n"},
      {kModeName, kModeAlias, "\r\nDuplicates found by comparison of file NAMES.\r\n"},
  };
  BuildList();
  for (const auto& c : cases) {
    ScanSettings.ListMode = c.listMode;
    ScanSettings.Mode = c.nextMode;
    DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
    ASSERT_NE(stream, nullptr);
    WriteListHeader(stream);
    DosCloseStream(stream);
    EXPECT_NE(Written().find(c.line), std::string::npos) << c.line;
  }
}

TEST_F(ReportFormatTest, FailedWritesAreReported) {
  BuildList();
  TestBackend::Active()->failWrite = [](std::string_view) { return true; };
  DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
  ASSERT_NE(stream, nullptr);
  const bool header = WriteListHeader(stream);
  const bool body = WriteListBody(stream);
  EXPECT_FALSE(DosCloseStream(stream) && header && body);
}

}  // namespace
}  // namespace vdx
