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

// The path field is held back and put on the screen when it is read; what
// is read must be what the writes one by one would have left: an unpadded
// write leaves the end of a longer path, a padded one blanks it, a long path
// shows its end after "...", and a blank field (in another colour) drops
// what was held.
TEST_F(ProgressBarTest, PathFieldShowsWhatTheWritesLeave) {
  const std::string longPath = "C:\\" + Repeat("ABCDEFGH\\", 8);  // 75 characters
  const std::string longEnd = "..." + longPath.substr(longPath.size() - 61);
  struct Step {
    int kind;  // 0 ShowPath, 1 ShowWalkPath, 2 BlankPath
    std::string path;
    std::string field;  // the 64 cells afterwards
    const char* attr;   // of the first cell
  };
  const std::string blanks(64, ' ');
  const Step steps[] = {
      {0, "C:\\SUB\\", "C:\\SUB\\" + blanks.substr(7), "5B"},
      {1, "C:\\", "C:\\SUB\\" + blanks.substr(7), "5B"},
      {1, "C:\\A\\B\\C\\", "C:\\A\\B\\C\\" + blanks.substr(9), "5B"},
      {1, "C:\\X\\", "C:\\X\\B\\C\\" + blanks.substr(9), "5B"},
      {1, longPath, longEnd, "5B"},
      {0, "C:\\", "C:\\" + blanks.substr(3), "5B"},
      {1, "C:\\LONGER\\", "C:\\LONGER\\" + blanks.substr(10), "5B"},
      {2, "", blanks, "57"},
      {1, "C:\\", "C:\\" + blanks.substr(3), "5B"},
  };
  for (const Step& step : steps) {
    if (step.kind == 0) ShowPath(step.path);
    if (step.kind == 1) ShowWalkPath(step.path);
    if (step.kind == 2) BlankPath();
    EXPECT_EQ(VideoRowText(1, 14, 64), step.field) << step.path;
    EXPECT_EQ(VideoRowAttrs(1, 14, 1), step.attr) << step.path;
  }
  // Several writes between two looks: the same as looking after each.
  ShowPath("C:\\ONE\\TWO\\");
  ShowWalkPath("C:\\");
  ShowWalkPath("C:\\3\\");
  EXPECT_EQ(VideoRowText(1, 14, 64), "C:\\3\\E\\TWO\\" + blanks.substr(11));
  EXPECT_EQ(VideoRowAttrs(1, 14, 64), Repeat("5B", 64));
}

}  // namespace
}  // namespace vdx
