// The command loop's key handling: drive statistics, unassigned keys,
// type-ahead, and Esc during a scripted run.
#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/test_backend.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

TEST(CommandLoopTest, ControlKeysPickTheDriveShownAndOthersSoundTheTone) {
  TempTree c, h;
  RunOptions options;
  options.args = {"--drive=C:" + c.path().string(), "--drive=H:" + h.path().string()};
  options.workingDir = c.path();
  options.script = [](TestBackend& backend) {
    backend.Then([] { EXPECT_EQ(Row(2, 68, 1), "C"); });
    backend.Key(0x0E08);  // Backspace is Ctrl+H
    auto soundings = std::make_shared<int>(0);
    backend.Then([soundings] {
      EXPECT_EQ(Row(2, 68, 1), "H");
      *soundings = ReadSpeaker().soundings;
    });
    backend.Key(0x1E01);  // Ctrl+A: no drive statistics for A
    backend.Key(0x1E00);  // Alt+A: bound to nothing
    backend.Then([soundings] {
      EXPECT_EQ(ReadSpeaker().soundings, *soundings + 2);
      EXPECT_EQ(Row(2, 68, 1), "H");
    });
    backend.Key(0x2E03);  // Ctrl+C
    backend.Then([] { EXPECT_EQ(Row(2, 68, 1), "C"); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// The list window row (0 to 15) that carries the cursor bar; -1 for none.
int BarRow() {
  for (int row = 0; row < 16; ++row) {
    if (Attrs(8 + row, 27, 1) == "1E") return row;
  }
  return -1;
}

// Keys that arrive together while the program waits (a paste, key repeat,
// a slow link) are all handled, in order: they are no type-ahead of a
// command that changed the screen under them.
TEST(CommandLoopTest, KeysThatArriveTogetherAreAllHandledInOrder) {
  TempTree c;
  for (int i = 0; i < 6; ++i) c.File("d" + std::to_string(i) + "/SAME.TXT", "x");
  RunOptions options = OnDriveC(c.path());
  options.script = [](TestBackend& backend) {
    backend.Key(kF4);
    backend.KeyAfterPolls(kF4, 0);  // already waiting while the first F4 is handled
    backend.Then([] { EXPECT_EQ(Row(4, 62, 11), "Mode: NAME "); });
    backend.Key(kF5);
    backend.Then([] { EXPECT_EQ(BarRow(), 0); });
    for (int i = 0; i < 4; ++i) backend.KeyAfterPolls(kDown, 0);
    backend.Then([] { EXPECT_EQ(BarRow(), 4); });
    backend.Key(CharKey('t'));
    backend.KeyAfterPolls(kDown, 0);
    backend.Then([] {
      EXPECT_EQ(Row(12, 78, 1), "\u00ab");  // the line left is tagged
      EXPECT_EQ(BarRow(), 5);
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// Keys typed while a command runs for more than about 100 ms are dropped:
// they were typed at a screen that has changed since. Here the report takes
// as long as the test says; the keys arrive while it is written.
TEST(CommandLoopTest, KeysTypedDuringALongCommandAreDropped) {
  struct Case {
    int ticks;  // of 1/18.2 s, while the report is written
    int bar;    // where three Downs typed meanwhile leave the bar
  };
  const Case cases[] = {{0, 3}, {1, 3}, {2, 0}, {40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    TempTree tree;
    for (int i = 0; i < 6; ++i) tree.File("d" + std::to_string(i) + "/SAME.TXT", "x");
    RunOptions options = OnDriveC(tree.path());
    options.script = [c](TestBackend& backend) {
      backend.Key(kF5);
      backend.Keys({kF9, CharKey('r'), kEnter});
      auto first = std::make_shared<bool>(true);
      backend.failWrite = [&backend, c, first](std::string_view) {
        if (*first) backend.AdvanceTicks(c.ticks);
        *first = false;
        return false;
      };
      for (int i = 0; i < 3; ++i) backend.KeyAfterPolls(kDown, 0);
      backend.Then([c] { EXPECT_EQ(BarRow(), c.bar); });
      backend.Key(kDown);  // typed afterwards: handled
      backend.Then([c] { EXPECT_EQ(BarRow(), c.bar + 1); });
      backend.Key(kEsc);
    };
    EXPECT_EQ(RunProgram(options).status, 0);
    EXPECT_TRUE(fs::exists(tree.path() / "R"));
  }
}

TEST(CommandLoopTest, EscDuringAScriptedScanLeavesTheUserAtTheCommandLoop) {
  TempTree c;
  c.File("a/SAME.TXT", "1");
  c.File("b/SAME.TXT", "2");
  RunOptions options = OnDriveC(c.path(), {"/l=out.txt"});
  options.script = [](TestBackend& backend) {
    backend.KeyAfterPolls(kEsc, 2);
    backend.Then([] {
      // The script is gone: the list is shown and the program waits.
      EXPECT_EQ(Row(6).find("being written"), std::string::npos);
      EXPECT_EQ(Row(10).find("Enter drive"), std::string::npos);
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
  EXPECT_FALSE(fs::exists(c.path() / "OUT.TXT"));
}

}  // namespace
}  // namespace vdx::e2e
