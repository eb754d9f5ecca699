// '/' and 'n' in the list: the search line on the message row, the bar on
// the next entry whose 8.3 name (in any case) or real path (exactly) holds
// the text, the search going on from the top, and a text nothing holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

class ListSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listed as: c/Annual..., d/annual..., b/report.txt, a/REPORT.TXT,
    // f/x.dat, e/X.DAT (the name sort does not keep the walk's order).
    path_[0] = tree_.File("c/Annual Report 2024.pdf", "0").string();
    path_[1] = tree_.File("d/annual report 2024.pdf", "1").string();
    path_[2] = tree_.File("b/report.txt", "2").string();
    path_[3] = tree_.File("a/REPORT.TXT", "3").string();
    path_[4] = tree_.File("f/x.dat", "4").string();
    path_[5] = tree_.File("e/X.DAT", "5").string();
  }
  void Type(TestBackend& backend, const std::string& text) {
    for (char ch : text) backend.Key(CharKey(ch));
  }
  // The bar is on list position `p`.
  std::function<void()> BarOn(int p) {
    const std::string path = path_[p];
    return [path, p] {
      EXPECT_EQ(HostPathShown(), path) << "position " << p;
      EXPECT_EQ(Attrs(8 + p, 27, 1), "1E") << "position " << p;
    };
  }
  TempTree tree_;
  std::string path_[6];
};

TEST_F(ListSearchTest, FindsByShortNameOrRealPathAndGoesOnFromTheTop) {
  RunOptions options = OnDriveC(tree_.path(), {}, [this](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then(BarOn(0));
    backend.Key(CharKey('/'));
    backend.Then([] {
      EXPECT_EQ(Row(6, 1, 20), " Search for:        ");
      EXPECT_EQ(Attrs(6, 2, 12), Times("74", 12));
    });
    Type(backend, "report.tx");
    backend.Key(kBackspace);
    backend.Then([] { EXPECT_EQ(Row(6, 1, 22), " Search for: report.t "); });
    backend.Key(kEnter);
    // In the real path of b/report.txt.
    backend.Then(BarOn(2));
    backend.Then([] { EXPECT_EQ(Row(6, 1, 78), std::string(78, ' ')); });
    // Only in the 8.3 name of a/REPORT.TXT, whose case does not matter.
    backend.Key(CharKey('n'));
    backend.Then(BarOn(3));
    // From the last holder on, the search goes on from the top.
    backend.Key(CharKey('n'));
    backend.Then(BarOn(2));
    backend.Then([] {
      EXPECT_NE(Row(6, 1, 78).find("Search went on from the top of the list"), std::string::npos);
    });
    // A real path is matched as written.
    backend.Key(CharKey('/'));
    Type(backend, "Annual R");
    backend.Key(kEnter);
    backend.Then(BarOn(0));
    // Enter alone searches for the last text again: no other entry has it.
    backend.Key(CharKey('/'));
    backend.Key(kEnter);
    backend.Then(BarOn(0));
    backend.Then(
        [] { EXPECT_NE(Row(6, 1, 78).find("No other entry holds"), std::string::npos) << Row(6); });
    // By the 8.3 name.
    backend.Key(CharKey('/'));
    Type(backend, "x.d");
    backend.Key(kEnter);
    backend.Then(BarOn(4));
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(ListSearchTest, EscAndATextNothingHoldsLeaveTheBar) {
  RunOptions options = OnDriveC(tree_.path(), {}, [this](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kDown);
    backend.Then(BarOn(1));
    // Before any search, n only sounds the tone.
    auto soundings = std::make_shared<int>(0);
    backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
    backend.Key(CharKey('n'));
    backend.Then([soundings] { EXPECT_GT(ReadSpeaker().soundings, *soundings); });
    backend.Then(BarOn(1));
    backend.Key(CharKey('/'));
    Type(backend, "report");
    backend.Key(kEsc);
    backend.Then(BarOn(1));
    backend.Then([] { EXPECT_EQ(Row(6, 1, 78), std::string(78, ' ')); });
    backend.Key(CharKey('/'));
    Type(backend, "nothing holds this");
    backend.Key(kEnter);
    backend.Then([] {
      EXPECT_NE(Row(12).find("No entry of the list holds the text searched for."),
                std::string::npos)
          << Row(12);
    });
    backend.Key(kSpace);  // the notice
    backend.Then(BarOn(1));
    backend.Key(kEsc);
  });
  const RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
}

// A character beyond ASCII arrives as its code page 437 byte: the search
// line shows it, and it is found in a real path, which is UTF-8.
TEST(ListSearchAccentTest, FindsARealPathByItsAccentedLetters) {
  TempTree tree;
  tree.File("a/notes.txt", "0");
  tree.File("b/notes.txt", "1");
  tree.File("c/r\xC3\xA9sum\xC3\xA9 caf\xC3\xA9.txt", "2");
  tree.File("d/r\xC3\xA9sum\xC3\xA9 caf\xC3\xA9.txt", "3");
  RunOptions options = OnDriveC(tree.path(), {}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(CharKey('/'));
    backend.Key(0x0082);  // e acute, code page 437 byte 0x82
    for (char ch : std::string("sum")) backend.Key(CharKey(ch));
    backend.Key(0x0082);
    backend.Then([] { EXPECT_EQ(Row(6, 1, 20), " Search for: \xC3\xA9sum\xC3\xA9  "); });
    backend.Key(kEnter);
    backend.Then([] {
      EXPECT_NE(HostPathShown().find("r\xC3\xA9sum\xC3\xA9 caf\xC3\xA9.txt"), std::string::npos)
          << HostPathShown();
    });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

// A search that lands off the page scrolls the list to show it.
TEST(ListSearchPageTest, AnEntryOffThePageIsBroughtIntoView) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "F" + std::string(1, static_cast<char>('A' + i)) + ".TXT";
    tree.File("x/" + name, "1");
    tree.File("y/" + name, "2");
  }
  const std::string target = tree.File("z/needle in a haystack.txt", "3").string();
  tree.File("w/needle in a haystack.txt", "4");
  RunOptions options = OnDriveC(tree.path(), {}, [target](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(CharKey('/'));
    for (char ch : std::string("z/needle")) backend.Key(CharKey(ch));
    backend.Key(kEnter);
    backend.Then([target] {
      EXPECT_EQ(HostPathShown(), target);
      EXPECT_EQ(Row(1, 14, 5), "C:\\Z\\");
    });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
