#include "core/progress_meter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/key_input.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"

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
    Progress.SmoothedEstimate = 0;
    EXPECT_STREQ(ProgressTimeText(c.done, c.total, c.ticks), c.text) << c.done << "/" << c.total;
  }
}

TEST(ProgressTimeTest, SmoothsWithTheEarlierEstimate) {
  Progress.SmoothedEstimate = 0;
  ProgressTimeText(1, 4, 182);  // 728
  EXPECT_EQ(Progress.SmoothedEstimate, 728);
  ProgressTimeText(1, 2, 182);  // 364 / 4 + 728 * 3 / 4 = 91 + 546
  EXPECT_EQ(Progress.SmoothedEstimate, 637);
}

// Records what the meter shows instead of drawing it.
class RecordingDisplay : public ProgressDisplay {
 public:
  void Begin() override { ++begins; }
  void TimeChanged() override { times.push_back(ProgressShownTime()); }
  void ShowBar(int cells) override { bars.push_back(cells); }
  void Hide() override { ++hides; }

  int begins = 0;
  int hides = 0;
  std::vector<std::string> times;
  std::vector<int> bars;
};

class ProgressMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    RunState = RunStateRecord{};
    SetProgressDisplay(&display_);
    ProgressBegin();
  }
  void TearDown() override { SetProgressDisplay(nullptr); }

  TestBackend* backend_ = nullptr;
  RecordingDisplay display_;
};

TEST_F(ProgressMeterTest, BarGrowsFromOneCellToFiftyAndIsDrawnOnlyWhenItChanges) {
  EXPECT_EQ(display_.begins, 1);
  Progress.ProgressTotal = 100;
  ProgressUpdate();
  EXPECT_TRUE(display_.times.empty());  // nothing done: no estimate yet
  for (std::int64_t done : {1, 50, 51, 100, 250}) {
    Progress.ProgressDone = done;
    ProgressUpdate();
  }
  EXPECT_EQ(display_.bars, (std::vector<int>{1, 26, 50}));
  EXPECT_EQ(display_.times.size(), 5u);
  ProgressHide();
  EXPECT_EQ(display_.hides, 1);
}

// The text is made only when asked for, but every update goes into the
// smoothed estimate: what is shown after many updates is what the last of
// them would have written.
TEST_F(ProgressMeterTest, ShownTimeIsTheLatestUpdatesWhenAskedForLate) {
  class Silent : public ProgressDisplay {
   public:
    void Begin() override {}
    void TimeChanged() override { ++changes; }
    void ShowBar(int) override {}
    void Hide() override {}
    int changes = 0;
  } silent;
  SetProgressDisplay(&silent);
  ProgressBegin();
  EXPECT_STREQ(ProgressShownTime(), "--:--:--");
  Progress.ProgressTotal = 400;
  std::int64_t smoothed = 0;
  std::string expected;
  for (std::uint32_t step = 1; step <= 40; ++step) {
    const std::uint32_t ticks = 5 * step;
    ToneState.TickCount.store(ticks);
    Progress.ProgressDone = step * step % 97 + 1;
    ProgressUpdate();
    // The same estimate made step by step with the text each time.
    const std::int64_t kept = Progress.SmoothedEstimate;
    Progress.SmoothedEstimate = smoothed;
    expected = ProgressTimeText(Progress.ProgressDone, Progress.ProgressTotal, ticks);
    smoothed = Progress.SmoothedEstimate;
    EXPECT_EQ(kept, smoothed) << step;
  }
  EXPECT_EQ(silent.changes, 1);  // told once until the text is fetched
  EXPECT_EQ(ProgressShownTime(), expected);
  ProgressBegin();  // a new pass has no estimate yet
  EXPECT_STREQ(ProgressShownTime(), "--:--:--");
  SetProgressDisplay(&display_);
}

// The bar's length is worked out without a division while the work stays
// within the range of its present length: the bars drawn must be those of
// the formula, whatever the work does (grows, jumps, goes back, as a sort's
// estimate may) and when the total changes within the pass.
TEST_F(ProgressMeterTest, BarsDrawnAreThoseOfTheFormulaForAnyWork) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 200; ++round) {
    display_.bars.clear();
    ProgressBegin();
    std::int64_t total = 1 + static_cast<std::int64_t>(random() % (round % 2 ? 1000 : 10000000));
    Progress.ProgressTotal = total;
    std::int64_t done = 0;
    std::int16_t length = -1;
    std::vector<int> expected;
    for (int step = 0; step < 300; ++step) {
      switch (random() % 8) {
        case 0:
          done = static_cast<std::int64_t>(random() % (2 * total + 2));
          break;
        case 1:
          done -= static_cast<std::int64_t>(random() % (total / 10 + 1));
          break;
        case 2:
          total = 1 + static_cast<std::int64_t>(random() % 10000000);
          break;
        default:
          done += static_cast<std::int64_t>(random() % (total / 20 + 2));
          break;
      }
      if (done < 0) done = 0;
      Progress.ProgressTotal = total;
      Progress.ProgressDone = done;
      ProgressUpdate();
      std::int64_t cells = done * kProgressBarCells / total + 1;
      if (cells > kProgressBarCells) cells = kProgressBarCells;
      if (cells != length) {
        expected.push_back(static_cast<int>(cells));
        length = static_cast<std::int16_t>(cells);
      }
    }
    ASSERT_EQ(display_.bars, expected) << round;
  }
}

TEST_F(ProgressMeterTest, IdleWithoutATotal) {
  Progress.ProgressDone = 5;
  ProgressUpdate();
  EXPECT_TRUE(display_.bars.empty());
  EXPECT_TRUE(display_.times.empty());
}

TEST_F(ProgressMeterTest, KeysDuringAPass) {
  backend_->KeyAfterPolls(0x011B, 0);
  ProgressUpdate();  // idle meter: the key is not looked at
  EXPECT_EQ(backend_->KeysLeft(), 1u);
  EXPECT_EQ(RunState.AbortRequested, 0);

  Progress.ProgressTotal = 10;
  backend_->KeyAfterPolls(0x1E61, 0);  // 'a' behind the Esc
  PushKey(kKeyF9);
  ProgressUpdate();
  EXPECT_EQ(RunState.AbortRequested, 1);
  EXPECT_EQ(KeyScript.ScriptCount, 0);
  ProgressUpdate();  // an abort is pending: nothing more is read
  EXPECT_EQ(backend_->KeysLeft(), 1u);

  RunState.AbortRequested = 0;
  const int soundings = ReadSpeaker().soundings;
  ProgressUpdate();
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_EQ(ReadSpeaker().soundings, soundings + 1);
  EXPECT_EQ(RunState.AbortRequested, 0);
}

}  // namespace
}  // namespace vdx
