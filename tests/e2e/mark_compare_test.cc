// F6 marks a file of the list, F7 compares the file under the bar with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Attributes of the first cell of list rows 0 ... 7.
constexpr const char *kList = "57", *kBar = "1E", *kMarked = "DE", *kBarOnMarked = "9E";

std::string Message() {
  const std::string row = Row(6, 1, 78);
  const std::size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

class MarkCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In NAME mode the list is, by name: DIFF.TXT, GONE.TXT, ID.TXT and
    // SIZE.TXT, two of each.
    tree_.File("a/diff.txt", "xy1");
    tree_.File("b/diff.txt", "xy2");
    tree_.File("a/gone.txt", "zzz");
    tree_.File("b/gone.txt", "zzz");
    tree_.File("a/id.txt", "abc");
    tree_.File("b/id.txt", "abc");
    tree_.File("a/size.txt", "a");
    tree_.File("b/size.txt", "abcd");
  }

  TempTree tree_;
};

TEST_F(MarkCompareTest, MessagesForEveryOutcome) {
  const fs::path root = tree_.path();
  RunOptions options = OnDriveC(root, {}, [root](TestBackend& backend) {
    const auto step = [&backend](std::initializer_list<std::uint16_t> keys, std::string message) {
      for (std::uint16_t key : keys) backend.Key(key);
      backend.Then([message] { EXPECT_EQ(Message(), message); });
    };
    backend.Key(kF5);
    step({kF7}, "No file has been marked for comparison");
    step({kF6, kF7}, "Why compare a file to itself?");
    step({kDown, kF7}, "Files are different");
    // The mark moves to ID.TXT; the other ID.TXT is identical, and the mark
    // stays for the next comparison.
    step({kDown, kDown, kDown, kF6, kDown, kF7}, "File contents are identical");
    step({kDown, kF7}, "Files of different sizes cannot be the same");
    backend.Then([root] {
      fs::remove(root / "a/gone.txt");
      fs::remove(root / "b/gone.txt");
    });
    step({kUp, kUp, kUp, kF7}, "Cannot open file at cursor.  Compare aborted");
    step({kF6, kDown, kF7}, "Cannot open marked file.  Compare aborted");
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(MarkCompareTest, TheMarkedLineKeepsItsColour) {
  for (int i = 0; i < 10; ++i) tree_.File("c" + std::to_string(i) + "/id.txt", "abc");
  RunOptions options = OnDriveC(tree_.path(), {}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF6);
    backend.Then([] { EXPECT_EQ(Attrs(8, 27, 1), kBarOnMarked); });
    backend.Key(kDown);
    backend.Then([] {
      EXPECT_EQ(Attrs(8, 27, 1), kMarked);
      EXPECT_EQ(Attrs(9, 27, 1), kBar);
    });
    // Paged away and back, the marked line has its colour again.
    backend.Key(kPgDn);
    backend.Key(kPgUp);
    backend.Then([] { EXPECT_EQ(Attrs(8, 27, 1), kMarked); });
    // F6 elsewhere moves the mark.
    backend.Key(kF6);
    backend.Then([] {
      EXPECT_EQ(Attrs(8, 27, 1), kList);
      EXPECT_EQ(Attrs(9, 27, 1), kBarOnMarked);
    });
    // F6 on the marked line removes the mark.
    backend.Key(kF6);
    backend.Then([] { EXPECT_EQ(Attrs(9, 27, 1), kBar); });
    backend.Key(kUp);
    backend.Then([] {
      EXPECT_EQ(Attrs(9, 27, 1), kList);
      EXPECT_EQ(Attrs(8, 27, 1), kBar);
    });
    backend.Key(kF7);
    backend.Then([] { EXPECT_EQ(Message(), "No file has been marked for comparison"); });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(MarkCompareTest, AnEmptyListRefusesBothKeys) {
  for (std::uint16_t key : {kF6, kF7}) {
    RunOptions options = OnDriveC(tree_.path(), {}, [key](TestBackend& backend) {
      backend.Key(key);
      backend.Then([] {
        EXPECT_NE(Row(12).find("No duplicate files in list.  Function cancelled."),
                  std::string::npos);
      });
      backend.Key(kEsc);  // takes the notice away
      backend.Key(kEsc);
    });
    EXPECT_EQ(RunProgram(options).status, 0);
  }
}

}  // namespace
}  // namespace vdx::e2e
