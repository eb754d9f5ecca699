// ALIAS mode end to end: identical files in several folders, empty files,
// a same-sized pair that differs, a file that cannot be read; the list on
// screen and the report.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// Queues one key per character, in order, for the program to read as typed input.
void Type(TestBackend& backend, const std::string& text) {
  for (char c : text) backend.Key(CharKey(c));
}

// Each test starts with the same nine files. Three readable copies of an 18-byte text and two
// empty files make the five expected duplicates; the others must stay out of the list for
// different reasons.
class AliasScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("docs/report.txt", "quarterly figures\n");
    tree_.File("backup/report.bak", "quarterly figures\n");
    tree_.File("old/2019/copy.txt", "quarterly figures\n");
    tree_.File("empty.log");
    tree_.File("old/none.dat");
    tree_.File("pair/first.dat", "abcd");
    // Same size as first.dat but different in the last byte, so a match by size or by the opening
    // bytes would wrongly pair them.
    tree_.File("pair/second.dat", "abce");
    // A fourth copy of the text. LockPrivate makes its reads fail, so it must be missing from
    // group 2 although its size matches.
    tree_.File("locked/private.txt", "quarterly figures\n");
    tree_.File("unique.bin", "only one of these");
  }

  // The report's lines after its header, without the times that vary.
  static std::string Body(const std::string& report) {
    // The heading with its two line ends is 21 characters long, which is the distance skipped
    // below.
    const std::size_t heading = report.find("File size   Group\r\n\r\n");
    if (heading == std::string::npos) return "<no heading>";
    std::string body;
    for (std::size_t at = heading + 21; at < report.size();) {
      const std::size_t end = report.find("\r\n", at);
      const std::string line = report.substr(at, end - at);
      // Drops columns 67 to 91, where the varying time stands. Each line must have at least 92
      // characters, since substr throws beyond the end, and must end in CR LF for the loop to
      // advance.
      body += line.substr(0, 67) + line.substr(92) + "\n";
      at = end + 2;
    }
    return body;
  }

  static void LockPrivate(TestBackend& backend) {
    // The test matches the end of the host path, which keeps the lower case the tree was made
    // with.
    backend.failRead = [](std::string_view host) { return host.ends_with("/private.txt"); };
  }

  TempTree tree_;
};

TEST_F(AliasScanTest, UnattendedRunListsTheIdenticalFiles) {
  const RunResult result =
      RunProgram(OnDriveC(tree_.path(), {"/m=alias", "/l=out.lst"}, LockPrivate));
  EXPECT_EQ(result.status, 0);
  const std::string report = ReadFile(tree_.path() / "OUT.LST");
  EXPECT_NE(report.find("\r\nDuplicates found by comparison of contents using ALIAS mode.\r\n"),
            std::string::npos);
  // The empty files form group 1 and the readable copies group 2. The differing pair, the locked
  // copy and the unique file do not appear.
  EXPECT_EQ(
      Body(report),
      "C:\\EMPTY.LOG                                                               0       1\n"
      "C:\\OLD\\NONE.DAT                                                            0       1\n"
      "C:\\OLD\\2019\\COPY.TXT                                                      18       2\n"
      "C:\\DOCS\\REPORT.TXT                                                        18       2\n"
      "C:\\BACKUP\\REPORT.BAK                                                      18       2\n");
}

// F5 in NAME mode, F4 and F5 regroup the same catalogue by contents; F4
// again changes only the next F5, so the report still says ALIAS.
TEST_F(AliasScanTest, F4ThenF5RegroupsByContentsAndTheReportNamesThatMode) {
  RunOptions options = OnDriveC(tree_.path(), {}, [](TestBackend& backend) {
    LockPrivate(backend);
    backend.Key(kF5);
    // No two files in the tree share a full name, so NAME mode finds nothing.
    backend.Then([] { EXPECT_EQ(Row(4, 1, 20), "Duplicates :      0 "); });
    backend.Key(kF4);
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(3, 1, 20), "Files      :      9 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      5 ");
      const struct {
        const char* name;
        const char* sizeAndGroup;
      } rows[] = {{"EMPTY.LOG   ", "     0      1 "},
                  {"NONE.DAT    ", "     0      1 "},
                  {"COPY.TXT    ", "    18      2 "},
                  {"REPORT.TXT  ", "    18      2 "},
                  {"REPORT.BAK  ", "    18      2 "}};
      for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(Row(8 + r, 28, 12), rows[r].name);
        EXPECT_EQ(Row(8 + r, 65, 14), rows[r].sizeAndGroup);
      }
      // The row below the fifth entry must be blank, which shows that the list holds no sixth
      // file.
      EXPECT_EQ(Row(13, 27, 52), std::string(52, ' '));
    });
    // Switches the mode without scanning again, then F9 asks for the report of the list still on
    // screen.
    backend.Key(kF4);
    backend.Key(kF9);
    Type(backend, "out.lst");
    backend.Key(kEnter);
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
  const std::string report = ReadFile(tree_.path() / "OUT.LST");
  EXPECT_NE(report.find("\r\nDuplicates found by comparison of contents using ALIAS mode.\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(Body(report).find("C:\\BACKUP\\REPORT.BAK"), std::string::npos);
}

}  // namespace
}  // namespace vdx::e2e
