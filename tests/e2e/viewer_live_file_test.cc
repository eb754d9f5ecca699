// The viewer on files that make its passes long or change under it: Esc stops
// the End search through a file of tens of gigabytes, and the line number
// stays that of the line on the first text row when the viewed file is cut
// short, appended to or rewritten while it is viewed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Lines "line 1" ... "line n", each ended by CR LF; `word` names them.
std::string Numbered(int lines, const std::string& word = "line") {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += word + " " + std::to_string(i) + "\r\n";
  return text;
}

// The number in the "Line :" field of the status row.
std::uint64_t LineField() { return std::stoull(Row(0, 9, 8)); }

// The first text row shows line `number` of a file made by Numbered, and the
// "Line :" field names it.
void ExpectTopLine(std::uint64_t number, const std::string& word = "line") {
  const std::string text = word + " " + std::to_string(number) + " ";
  EXPECT_EQ(Row(1, 0, static_cast<int>(text.size())), text);
  EXPECT_EQ(LineField(), number);
}

// The viewed file with the same contents in two folders, so that both are
// listed and F10 views the first.
struct TwoCopies {
  TempTree tree;
  fs::path first = tree.File("one/LOG.TXT", "");
  fs::path second = tree.File("two/LOG.TXT", "");
  void Write(const std::string& text, bool append = false) const {
    for (const fs::path& path : {first, second}) {
      std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
      out << text;
    }
  }
  void Resize(std::uint64_t length) const {
    fs::resize_file(first, length);
    fs::resize_file(second, length);
  }
};

// A file of 20 GiB that costs no disk: 100,000 numbered lines, then a hole.
// Esc pressed while End searches through it stops the search on the last page
// it reached, in the numbered lines, with that page's line number; the Esc
// does not leave the viewer, and the next Esc does.
TEST(ViewerLiveFileTest, EscStopsTheEndSearchThroughAHugeFile) {
  TwoCopies files;
  files.Write(Numbered(100000));
  files.Resize(std::uint64_t{20} << 30);
  RunOptions options = OnDriveC(files.tree.path(), {}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF10);
    backend.Key(kEnd);
    backend.KeyAfterPolls(kEsc, 40);  // pressed during the search
    backend.Then([] {
      EXPECT_EQ(Row(0, 31, 6), "File :");
      const std::uint64_t reached = LineField();
      EXPECT_GT(reached, 23u);
      EXPECT_LT(reached, 100000u);
      ExpectTopLine(reached);
      // The progress box is gone with the redrawn text.
      EXPECT_EQ(Row(12, 24, 32).find("·"), std::string::npos);
    });
    backend.Key(kPgUp);
    backend.Then([] { EXPECT_EQ(Row(0, 31, 6), "File :"); });
    backend.Key(kHome);
    backend.Then([] { ExpectTopLine(1); });
    backend.Key(kEsc);
    backend.Then([] { EXPECT_NE(Row(0, 31, 6), "File :"); });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

// Any other key pressed during the End search sounds the warning tone and is
// dropped; the search goes on to the end of the file.
TEST(ViewerLiveFileTest, OtherKeysDuringTheEndSearchAreDroppedWithATone) {
  TwoCopies files;
  files.Write(Numbered(100000));
  RunOptions options = OnDriveC(files.tree.path(), {}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF10);
    auto soundings = std::make_shared<int>();
    backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
    backend.Key(kEnd);
    backend.KeyAfterPolls(kHome, 40);
    backend.Then([soundings] {
      EXPECT_EQ(ReadSpeaker().soundings, *soundings + 1);
      ExpectTopLine(99979);  // 100,001 lines, the last one empty
    });
    backend.Key(kEsc);
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

// The file is cut short, appended to and rewritten while it is viewed; after
// each change End, Home and PgUp show pages whose line number is that of the
// line on their first row.
TEST(ViewerLiveFileTest, TheLineNumberFollowsAFileThatChangesLength) {
  TwoCopies files;
  files.Write(Numbered(5000));
  RunOptions options = OnDriveC(files.tree.path(), {}, [&files](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF10);
    backend.Key(kEnd);  // 5001 lines, the last one empty
    backend.Then([] { ExpectTopLine(4979); });
    backend.Key(kHome);
    backend.Then([&files] { files.Write(Numbered(60)); });
    backend.Key(kEnd);  // 61 lines: the remembered last page is gone
    backend.Then([] { ExpectTopLine(39); });
    backend.Key(kPgUp);
    backend.Then([] { ExpectTopLine(16); });
    backend.Key(kHome);
    backend.Key(kPgDn);
    backend.Then([&files] {
      ExpectTopLine(24);
      files.Resize(Numbered(12).size());  // cut short above the page shown
    });
    backend.Key(kUp);  // from the new last page
    backend.Then([] { EXPECT_EQ(LineField(), 1u); });
    backend.Key(kEnd);
    backend.Then([&files] {
      EXPECT_EQ(LineField(), 1u);
      EXPECT_EQ(Row(12, 0, 8), "line 12 ");
      files.Write(Numbered(3000).substr(Numbered(12).size()), true);  // appended to
    });
    backend.Key(kEnd);
    backend.Then([] { ExpectTopLine(2979); });
    backend.Key(kPgUp);
    backend.Then([&files] {
      ExpectTopLine(2956);
      files.Write(Numbered(4000, "row"));  // rewritten, longer, under the page
    });
    backend.Key(kPgUp);
    backend.Then([] { ExpectTopLine(LineField(), "row"); });
    backend.Key(kEnd);
    backend.Then([] { ExpectTopLine(3979, "row"); });
    backend.Key(kEsc);
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
