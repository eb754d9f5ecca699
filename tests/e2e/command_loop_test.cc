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

TEST(CommandLoopTest, KeysTypedAheadAreDropped) {
  TempTree c;
  RunOptions options = OnDriveC(c.path());
  options.script = [](TestBackend& backend) {
    backend.Key(kF4);
    backend.KeyAfterPolls(kF4, 0);  // waiting while the first F4 is handled
    backend.Then([] { EXPECT_EQ(Row(4, 62, 11), "Mode: ALIAS"); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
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
