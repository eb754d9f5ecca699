/*
 * Checks the duplicate report against text written out by hand and against a printf form of its
 * line layout. The tests fill the global catalogue with made-up directories and files, build the
 * file table, then set the list's order and groups directly, because the body lines are made from
 * those records and not from files on disk. Tests of whole output write through a C: drive mapped
 * to a temporary directory, while the random test compares single lines in memory. Catalogue, scan
 * settings and backend are global state, so the fixture sets them up afresh before each test.
 */
#include "report/report_format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "platform/dos/drives.h"
#include "platform/host/string_printf.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

// Drive number 2 is C:, so a stream opened on C:\DUPS.TXT ends up as DUPS.TXT in dir_. D: is not
// mapped: its record in BuildList exists in the catalogue alone, which is enough for formatting.
class ReportFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    // The test's name is part of the path, so tests of this fixture running side by side do not
    // write into each other's directory.
    dir_ = fs::temp_directory_path() /
           ("vdx-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, dir_.string()}}, error)) << error;
    StartTestCatalogue();
    // A fresh record keeps one test's ListMode from choosing the mode line of the next. OutputName
    // is set because the header's creation line prints it.
    ScanSettings = ScanSettingsRecord{};
    ScanSettings.OutputName = "DUPS.TXT";
  }
  void TearDown() override {
    // The drive is unmapped first, so that no drive letter points at a directory that is already
    // gone.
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
    // This path has 69 characters, two more than its column, so it gets no padding and the date
    // follows at once. The size has ten digits and with its leading blank overflows the ten-column
    // field by one. Date and time 0 must come out as 0-00-1980 and 00:00:00.
    AddTestFile(deep, "LONGNAME.TXT", 1000000000, 2, 0, 0);
    AddTestFile(d, "LONGNAME.TXT", 0, 3, 0, 0);
    BuildFileTable();
    // Newest first in the table: D:\LONGNAME.TXT at 0 ... C:\DOS\FORMAT.COM at 3.
    const std::uint32_t order[] = {3, 2, 1, 0};
    // Both arrays go by list position, and order gives the table index for it: position 0 is table
    // entry 3, C:\DOS\FORMAT.COM, in group 1.
    const std::uint32_t groups[] = {1, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
      Catalogue.DupIndex[i] = order[i];
      TableFile(order[i]).group = groups[i];
    }
    Catalogue.DupCount = 4;
  }

  std::string Written() {
    // Binary mode keeps the CR LF pairs as they are in the file, which the byte comparisons depend
    // on.
    std::ifstream in(dir_ / "DUPS.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

// Covers both ways a line end gets into the file: the header's plain newlines are translated by
// the text stream, whereas the body brings its own CR LF. The title has 15 characters with its
// trailing blank, so (113 - 15) / 2 = 49 blanks stand before it.
TEST_F(ReportFormatTest, WritesHeaderAndBodyByteForByte) {
  BuildList();
  DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WriteListHeader(stream));
  ASSERT_TRUE(WriteListBody(stream));
  // The stream is closed before the file is read, since written text may still be buffered until
  // then.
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
  // The creation line holds the clock's time and cannot be compared literally. It is cut out here
  // and matched by pattern, and the text before and after it is compared exactly.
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

// A body line as printf writes it: the plain form of the line's layout.
std::string PrintfReportLine(std::uint32_t listPosition) {
  const FileRecord& file = ListFile(listPosition);
  const FoundEntry& found = file.found;
  const std::string date = StringPrintf("%2d-%02d-%4d", (found.date >> 5) & 0x0F, found.date & 0x1F,
                                        (found.date >> 9) + 1980);
  // The blank flag in "% 10" reserves a place for the sign even when the field is full: 999999999
  // fills the ten columns exactly, 1000000000 takes eleven.
  return StringPrintf("%-67s%-13s%02d:%02d:%02d   % 10" PRId64 "   % 5" PRId64,
                      BuildFilePath(file).c_str(), date.c_str(), found.time >> 11,
                      (found.time >> 5) & 0x3F, (found.time & 0x1F) * 2,
                      static_cast<std::int64_t>(found.size), static_cast<std::int64_t>(file.group));
}

// The generator has a fixed seed, so a failure comes back on each run with the same position i.
TEST_F(ReportFormatTest, BodyLinesMatchPrintfOnRandomRecords) {
  std::mt19937_64 random(99);
  const RecordRef c = AddDirRecord(0, "C:");
  std::vector<RecordRef> dirs = {c};
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::string(1 + random() % 8, static_cast<char>('A' + i % 26));
    // Each new directory hangs under a random earlier one, which gives paths of varied depth and
    // length.
    dirs.push_back(AddDirRecord(dirs[random() % dirs.size()], name.c_str()));
  }
  // Values at the edges of the size field, and beyond the signed range: the last two are printed
  // as negative numbers, ~0 as -1.
  const std::uint64_t sizes[] = {0,
                                 9,
                                 10,
                                 999999999,
                                 1000000000,
                                 9999999999ull,
                                 0x7FFFFFFFFFFFFFFFull,
                                 0x8000000000000000ull,
                                 ~0ull};
  const std::uint32_t groups[] = {0, 1, 9999, 10000, 99999, 123456, 0xFFFFFFFFu};
  const int files = 2000;
  for (int i = 0; i < files; ++i) {
    // Shifting by 0 to 63 bits spreads the sizes over all digit counts; unshifted 64-bit values
    // would nearly all be huge.
    const std::uint64_t size = i % 3 == 0 ? sizes[random() % 9] : random() >> (random() % 64);
    // Date and time are arbitrary bits, so impossible values such as month 15 or minute 63 occur
    // and must still match printf.
    AddTestFile(dirs[random() % dirs.size()], i % 2 ? "LONGNAME.TXT" : "X", size, 2,
                static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()));
  }
  BuildFileTable();
  for (int i = 0; i < files; ++i) {
    Catalogue.DupIndex[i] = static_cast<std::uint32_t>(i);
    TableFile(static_cast<std::uint32_t>(i)).group =
        i % 2 ? groups[random() % 7] : static_cast<std::uint32_t>(random());
  }
  Catalogue.DupCount = files;
  for (std::uint32_t i = 0; i < files; ++i)
    ASSERT_EQ(FormatReportLine(i), PrintfReportLine(i)) << i;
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
    // Opening for writing again empties the file, so the search below sees only this case's
    // header.
    DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
    ASSERT_NE(stream, nullptr);
    WriteListHeader(stream);
    DosCloseStream(stream);
    EXPECT_NE(Written().find(c.line), std::string::npos) << c.line;
  }
}

TEST_F(ReportFormatTest, FailedWritesAreReported) {
  BuildList();
  // Makes every write fail. Buffering decides whether the failure shows in the header, the body or
  // the close, so the test asks only that at least one of them reports it.
  TestBackend::Active()->failWrite = [](std::string_view) { return true; };
  DosStream* stream = DosOpenStream("C:\\DUPS.TXT", "wt");
  ASSERT_NE(stream, nullptr);
  const bool header = WriteListHeader(stream);
  const bool body = WriteListBody(stream);
  // The close stands first in the condition because && stops at the first false; the stream is
  // closed whatever the earlier results were.
  EXPECT_FALSE(DosCloseStream(stream) && header && body);
}

}  // namespace
}  // namespace vdx
