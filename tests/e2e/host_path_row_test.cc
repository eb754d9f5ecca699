// The host path row under the screen follows the cursor bar: through the
// test backend, and in a real terminal of 30 rows.
#include "platform/screen/host_path_row.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

TEST(HostPathRowE2eTest, FollowsTheCursorBarAndClearsWithTheList) {
  TempTree c;
  const std::string second = c.File("Long Folder Name/Same Name.txt", "1").string();
  const std::string first = c.File("zz/same name.TXT", "2").string();  // newer, listed first
  RunOptions options = OnDriveC(c.path());
  options.script = [first, second](TestBackend& backend) {
    backend.Then([] { EXPECT_EQ(HostPathShown(), ""); });
    backend.Key(kF5);
    backend.Then([first] {
      EXPECT_EQ(Row(1, 14, 19), "C:\\ZZ\\             ");
      EXPECT_EQ(HostPathShown(), first);
    });
    backend.Key(kDown);
    backend.Then([second] {
      EXPECT_EQ(Row(1, 14, 19), "C:\\LONGFO~1\\       ");
      EXPECT_EQ(HostPathShown(), second);
    });
    backend.Key(kUp);
    backend.Then([first] { EXPECT_EQ(HostPathShown(), first); });
    backend.Key(kEnd);
    backend.Then([second] { EXPECT_EQ(HostPathShown(), second); });
    // A scan that finds nothing leaves no path behind.
    backend.Key(kF4);
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(8, 41, 24), "NO DUPLICATE FILES FOUND");
      EXPECT_EQ(HostPathShown(), "");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// F3 forgets the list even when its dialog is left with Esc: no file is under
// a bar any more, so no host path is shown either.
TEST(HostPathRowE2eTest, ClearsWhenTheListIsForgotten) {
  TempTree c;
  c.File("a/X.TXT", "1");
  const std::string newest = c.File("b/X.TXT", "2").string();  // listed first
  RunOptions options = OnDriveC(c.path());
  options.script = [newest](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([newest] { EXPECT_EQ(HostPathShown(), newest); });
    backend.Key(0x3D00);  // F3
    backend.Key(kEsc);
    backend.Then([] {
      EXPECT_EQ(Row(8, 27, 12), std::string(12, ' '));  // the list is gone
      EXPECT_EQ(Row(1, 14, 19), std::string(19, ' '));
      EXPECT_EQ(HostPathShown(), "");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST(HostPathRowE2eTest, AfterADeletionNamesTheFileNowUnderTheBar) {
  TempTree c;
  const std::string a = c.File("a/X.TXT", "1").string();
  const std::string b = c.File("b/X.TXT", "2").string();
  const std::string newest = c.File("c/X.TXT", "3").string();
  RunOptions options = OnDriveC(c.path());
  options.script = [newest, b](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([newest] { EXPECT_EQ(HostPathShown(), newest); });
    backend.Keys({0x4200, CharKey('y')});  // F8, and yes
    backend.Then([b] { EXPECT_EQ(HostPathShown(), b); });
    // The last of the group leaves the list with its partner.
    backend.Keys({0x4200, CharKey('y')});
    backend.Then([] {
      EXPECT_EQ(Row(8, 41, 24), "NO DUPLICATE FILES FOUND");
      EXPECT_EQ(HostPathShown(), "");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_FALSE(std::filesystem::exists(newest));
}

// On a terminal of 30 rows the group's two paths come under the screen, the
// one under the bar in reverse video, the other in the terminal's own
// colours; a path too long shows its end.
TEST(HostPathRowTmuxTest, ShowsTheGroupsRealPathsUnderTheScreenWhileTheBarMoves) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree c;
  const std::string longPath =
      c.File("A Rather Long Folder Name For Testing/Another Long Subfolder/Same Name.txt", "1")
          .string();
  const std::string shortPath = c.File("zz/same name.TXT", "2").string();  // listed first
  ASSERT_GT(longPath.size(), 80u);
  const std::string longEnd = longPath.substr(longPath.size() - 77);  // after "> …"

  Tmux tmux(c.path(), "--quiet", "", 30);
  std::string pane = tmux.WaitFor("Select mode and drives to begin");
  EXPECT_EQ(Line(pane, 25), "");
  pane = tmux.Press("F5", "same name.TXT");
  EXPECT_EQ(Line(pane, 25), "> " + shortPath);
  EXPECT_EQ(Line(pane, 26), "  \u2026" + longEnd);
  EXPECT_EQ(Line(pane, 27), "");
  // The screen above is the same as on a terminal of 25 rows.
  EXPECT_EQ(Cells(Line(pane, 1)).substr(0, 20), U"│Path       : C:\\ZZ\\");
  EXPECT_EQ(Cells(Line(pane, 24)).substr(0, 1), U"└");
  // The other row in the terminal's own colours: no sequence but those of
  // the default foreground and background; the bar's row in reverse video.
  const std::string colours = tmux.Capture(true);
  const std::regex plainColours("\x1b\\[((0|39|49);?)*m");
  EXPECT_EQ(std::regex_replace(Line(colours, 26), plainColours, std::string()),
            "  \u2026" + longEnd)
      << Line(colours, 26);
  EXPECT_NE(Line(colours, 25).find("\x1b[7m"), std::string::npos) << Line(colours, 25);

  pane = tmux.Press("Down", "> \u2026");
  EXPECT_EQ(Line(pane, 25), "  " + shortPath);
  EXPECT_EQ(Line(pane, 26), "> \u2026" + longEnd);
  pane = tmux.Press("Up", "> " + shortPath);
  EXPECT_EQ(Line(pane, 26), "  \u2026" + longEnd);
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
