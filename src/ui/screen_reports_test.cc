#include "ui/screen_reports.h"

#include <gtest/gtest.h>

#include <string>

#include "core/progress_meter.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"
#include "ui/main_screen.h"

namespace vdx {
namespace {

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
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
  for (std::int64_t done : {100, 250}) {
    Progress.ProgressDone = done;
    ProgressUpdate();
    EXPECT_EQ(Bar(), Repeat("─", 49) + "┤");
  }
}

}  // namespace
}  // namespace vdx
