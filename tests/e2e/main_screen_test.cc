// The main screen as the program first shows it, and the normal exit.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(MainScreenTest, FirstScreenAndNormalExit) {
  TempTree tree;
  RunOptions options = OnDriveC(tree.path());
  options.script = [](TestBackend& backend) {
    backend.Then([] {
      // Border and title.
      EXPECT_EQ(Row(0), "┌" + Repeat("─", 31) + " VARDEX - V1.51 " + Repeat("─", 31) + "┐");
      EXPECT_EQ(Row(24), "└" + Repeat("─", 78) + "┘");
      EXPECT_EQ(Attrs(0, 0, 2), "5F5F");
      // Status panel labels, with the counts a reset writes.
      EXPECT_EQ(Row(1, 0, 14), "│Path       : ");
      // Window columns are screen columns less one: "Disk total :" at 22,
      // the figures at 35, "of" at 46, the drive, mask and mode at 67.
      EXPECT_EQ(Row(2, 0, 35), "│Directories:      1   Disk total :");
      EXPECT_EQ(Row(2, 62, 18), "Disk: C          │");
      EXPECT_EQ(Row(3, 0, 35), "│Files      :      0   Disk free  :");
      EXPECT_EQ(Row(3, 62, 18), "Mask: *.*        │");
      EXPECT_EQ(Row(4, 0, 50), "│Duplicates :      0   Disk dups  :          0 of ");
      EXPECT_EQ(Row(4, 50, 30), "0           Mode: NAME       │");
      EXPECT_EQ(Attrs(2, 1, 2), "5E5E");
      EXPECT_EQ(Attrs(2, 14, 5), "5F5F5F5F5F");
      EXPECT_EQ(Attrs(2, 68, 1), "5F");
      EXPECT_EQ(Row(5), "│" + Repeat("▀", 78) + "│");
      EXPECT_EQ(Attrs(5, 1, 1), "75");
      // Message line.
      EXPECT_EQ(Row(6), "│" + std::string(23, ' ') + "Select mode and drives to begin" +
                            std::string(24, ' ') + "│");
      EXPECT_EQ(Attrs(6, 1, 1), "74");
      // List heading and the empty list window.
      EXPECT_EQ(Row(7, 27, 51), "  File Name       Time     Date       Size    Group");
      EXPECT_EQ(Attrs(7, 27, 1), "70");
      EXPECT_EQ(Row(8, 27, 52), std::string(52, ' '));
      EXPECT_EQ(Attrs(8, 27, 1), "57");
      // Command panel.
      EXPECT_EQ(Row(8, 1, 26), "════════ COMMANDS ════════");
      EXPECT_EQ(Row(9, 1, 23), "   Home End PgUp PgDn ↕");
      EXPECT_EQ(Attrs(9, 1, 1), "71");
      const char* commands[] = {
          " F1 - Detailed help info  ", " F2 - Select drive(s)     ", " F3 - Select scan mask    ",
          " F4 - Toggle scan mode    ", " F5 - Begin processing    ", " F6 - Mark first file     ",
          " F7 - Compare to first    ", " F8 - Delete file/tags    ", " F9 - Output list to file ",
          " F10- View current file   ", " Tt - Toggle file tag     ", " Uu - Untag all files     ",
          "^C-Z- Drive statistics    ", " Esc- Exit program        "};
      for (int i = 0; i < 14; ++i) EXPECT_EQ(Row(10 + i, 1, 26), commands[i]) << i;
      EXPECT_EQ(Attrs(10, 1, 6), "717171717170");
      EXPECT_EQ(Row(23, 0, 1), "│");
    });
    backend.Key(kEsc);
  };
  const RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.substr(0, 16), "Timing system...");
  EXPECT_NE(result.output.find(" VDX v1.51"), std::string::npos);
}

}  // namespace
}  // namespace vdx::e2e
