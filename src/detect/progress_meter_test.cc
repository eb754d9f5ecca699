/*
 * Checks the meter from two sides: the estimate arithmetic, by passing counts and ticks straight
 * to ProgressTimeText, and the drawn window and key handling, by calling ProgressUpdate and
 * reading back the test screen. Both work on the global Progress record, so a test sets the fields
 * it depends on before the call.
 */
#include "detect/progress_meter.h"

#include <gtest/gtest.h>

#include "core/key_input.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "platform/host/test_backend.h"
#include "shell/main_screen.h"

namespace vdx {
namespace {

TEST(ProgressTimeTest, RemainingTimeFromTheTickCount) {
  struct Case {
    std::int64_t done, total;
    std::uint32_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {1, 4, 182, "00:00:30"},       // E = 728 ticks, 546 to go
      {1, 2, 65520, "01:00:00"},     // an hour done, an hour to go
      {1, 1000000, 18, "--:--:--"},  // far beyond 59:59:59
      {4, 2, 182, "--:--:--"},       // already overdue by five seconds
      {1, 1, 182, "00:00:00"},
  };
  for (const Case& c : cases) {
    // The estimate is global and blends with its predecessor; without this reset the first case's
    // 728 would leak into the second.
    Progress.SmoothedEstimate = 0;
    EXPECT_STREQ(ProgressTimeText(c.done, c.total, c.ticks), c.text) << c.done << "/" << c.total;
  }
}

TEST(ProgressTimeTest, SmoothsWithTheEarlierEstimate) {
  // Zero means no history: the first estimate is then taken whole, 728, not a quarter of it, 182.
  Progress.SmoothedEstimate = 0;
  ProgressTimeText(1, 4, 182);  // 728
  EXPECT_EQ(Progress.SmoothedEstimate, 728);
  ProgressTimeText(1, 2, 182);  // 364 / 4 + 728 * 3 / 4 = 91 + 546
  EXPECT_EQ(Progress.SmoothedEstimate, 637);
}

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    // An abort left pending by an earlier test would make ProgressUpdate do nothing.
    RunState = RunStateRecord{};
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
    BuildMainScreen();
    ProgressBegin();
  }
  void TearDown() override { KitShutdown(); }

  // The bar's 50 cells: row 0 of the progress window.
  static std::string Bar() { return VideoRowText(11, 14, 50); }
  static std::string Repeat(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  }

  TestBackend* backend_ = nullptr;
};

TEST_F(ProgressBarTest, GrowsFromOneTeeToFiftyCells) {
  EXPECT_EQ(Bar(), Repeat("·", 50));
  EXPECT_EQ(VideoRowText(13, 26, 25), "Time remaining - --:--:--");
  EXPECT_EQ(VideoRowText(10, 13, 52),
            "┌" + Repeat("─", 19) + "[ Progress ]" + Repeat("─", 19) + "┐");
  Progress.ProgressTotal = 100;
  ProgressUpdate();
  EXPECT_EQ(Bar(), "┤" + Repeat("·", 49));
  EXPECT_EQ(VideoRowAttrs(11, 14, 2), "4D4F");
  Progress.ProgressDone = 50;
  ProgressUpdate();
  EXPECT_EQ(Bar(), Repeat("─", 25) + "┤" + Repeat("·", 24));
  // A count past the total, 250 of 100, must leave the bar exactly full.
  for (std::int64_t done : {100, 250}) {
    Progress.ProgressDone = done;
    ProgressUpdate();
    EXPECT_EQ(Bar(), Repeat("─", 49) + "┤");
  }
}

TEST_F(ProgressBarTest, KeysDuringAPass) {
  backend_->KeyAfterPolls(0x011B, 0);
  ProgressUpdate();  // idle meter: the key is not looked at
  EXPECT_EQ(backend_->KeysLeft(), 1u);
  EXPECT_EQ(RunState.AbortRequested, 0);

  Progress.ProgressTotal = 10;
  backend_->KeyAfterPolls(0x1E61, 0);  // 'a' behind the Esc
  PushKey(kKeyF9);
  ProgressUpdate();
  EXPECT_EQ(RunState.AbortRequested, 1);
  // Taking the Esc also leaves the key script without its F9, while the 'a' still waits at the
  // keyboard.
  EXPECT_EQ(KeyScript.ScriptCount, 0);
  ProgressUpdate();  // an abort is pending: nothing more is read
  EXPECT_EQ(backend_->KeysLeft(), 1u);

  // With the abort cleared, the waiting 'a' is read at last: one more sounding, and no new abort.
  RunState.AbortRequested = 0;
  const int soundings = ReadSpeaker().soundings;
  ProgressUpdate();
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_EQ(ReadSpeaker().soundings, soundings + 1);
  EXPECT_EQ(RunState.AbortRequested, 0);
}

}  // namespace
}  // namespace vdx
