// F2: the drive selection window, its image and rows, scrolling over more
// drives than rows, and what a change does to the list and the next scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/key_input.h"
#include "platform/testing/test_backend.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// The drive letters on the four rows ('.' for a blank row), their Yes/No
// ('y', 'n', '.') and the row of the cursor bar: "CDEF ynnn 0".
std::string ShownDrives() {
  std::string letters, states;
  int bar = -1;
  for (int i = 0; i < 4; ++i) {
    const std::string row = Row(10 + i, 26, 27);
    const bool blank = row == std::string(27, ' ');
    letters += blank ? '.' : row[12];
    states += blank ? '.' : row.substr(2, 3) == "Yes" ? 'y' : 'n';
    if (Attrs(10 + i, 26, 27) == Times("1E", 27)) bar = i;
  }
  return letters + " " + states + " " + std::to_string(bar);
}

// Attributes of image cells: 'w' white on cyan, 'y' yellow on cyan.
std::string PanelAttrs(const std::string& letters) {
  std::string hex;
  for (char c : letters) hex += c == 'y' ? "3E" : "3F";
  return hex;
}

void CheckImage() {
  // Rows 6 and 7 hold drives C and D; their sizes are those of the host disk.
  const char* const rows[] = {
      "                                   ",
      "   ╔═══════════════════════════╗   ",
      "   ║  Select Drives to Process ║   ",
      "   ╠═══════════════════════════╣   ",
      "   ║  Use?    Drive     Size   ║   ",
      "   ╟───────────────────────────╢   ",
      "   ║  Yes       C:   ",
      "   ║  No        D:   ",
      "   ║                           ║   ",
      "   ║                           ║   ",
      "   ╟───────────────────────────╢   ",
      "   ║ Press Space Bar to select ║   ",
      "   ║   Press Enter when done   ║   ",
      "   ║    Press Esc to cancel    ║   ",
      "   ╚═══════════════════════════╝   ",
      "                                   ",
  };
  for (int i = 0; i < 16; ++i) {
    const std::string row = rows[i];
    const std::string shown = Row(4 + i, 22, 35);
    EXPECT_EQ(shown.substr(0, row.size()), row) << "image row " << i;
  }
  // The size: "%6.1f" and a unit letter, then the row's three blanks.
  for (int row : {10, 11}) {
    const std::string size = Row(row, 43, 10);
    EXPECT_EQ(size[4], '.') << size;
    EXPECT_NE(std::string("MGTPE").find(size[6]), std::string::npos) << size;
    EXPECT_EQ(size.substr(7), "   ") << size;
    EXPECT_EQ(Row(row, 53, 4), "║   ");
  }
  const std::string plain(35, 'w');
  const std::string attrs[] = {
      plain,
      plain,
      plain,
      plain,
      "wwwwwwyyyyyyyyyyyyywwwyyyyyywwwwwww",
      plain,
      "",
      "",
      "",
      "",
      plain,
      "wwwwwwwwwwwyyyyyyyyywwwwwwwwwwwwwww",
      "wwwwwwwwwwwwwyyyyywwwwwwwwwwwwwwwww",
      "wwwwwwwwwwwwwwyyywwwwwwwwwwwwwwwwww",
      plain,
      plain,
  };
  for (int i = 0; i < 16; ++i) {
    if (!attrs[i].empty()) {
      EXPECT_EQ(Attrs(4 + i, 22, 35), PanelAttrs(attrs[i])) << "image row " << i;
    }
  }
  // The drive rows: the bar (yellow on blue) on the first, the panel's colour
  // on the others; the box around them keeps its cells.
  EXPECT_EQ(Attrs(10, 22, 35), "3F3F3F3F" + Times("1E", 27) + "3F3F3F3F");
  for (int row = 11; row < 14; ++row) EXPECT_EQ(Attrs(row, 22, 35), Times("3F", 35));
}

// Runs with drives C to C + count - 1, each a directory of its own, started
// on C, and answers the run's status.
class DriveWindowTest : public ::testing::Test {
 protected:
  int Run(int count, std::function<void(TestBackend&)> script,
          std::vector<std::string> extra = {}) {
    RunOptions options;
    for (int i = 0; i < count; ++i) {
      const char letter = static_cast<char>('C' + i);
      const auto dir = tree_.Dir(std::string(1, letter));
      options.args.push_back(std::string("--drive=") + letter + ":" + dir.string());
    }
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.workingDir = tree_.path() / "C";
    options.script = std::move(script);
    return RunProgram(options).status;
  }
  TempTree tree_;
};

TEST_F(DriveWindowTest, ImageAndRowsOverTheMainScreenWhichComesBackWhole) {
  EXPECT_EQ(Run(2,
                [](TestBackend& backend) {
                  // Twice F4: the first message is gone and the mode is back.
                  backend.Keys({kF4, kF4});
                  auto before = std::make_shared<std::vector<std::string>>();
                  backend.Then([before] { *before = Snapshot(); });
                  backend.Key(kF2);
                  backend.Then(CheckImage);
                  backend.Key(kEsc);
                  backend.Then([before] { ExpectScreen(*before); });
                  backend.Key(kEsc);
                }),
            0);
}

TEST_F(DriveWindowTest, MonochromeBarAndRows) {
  EXPECT_EQ(Run(2,
                [](TestBackend& backend) {
                  backend.Key(kF2);
                  backend.Then([] {
                    EXPECT_EQ(Attrs(10, 26, 27), Times("70", 27));
                    // Underlined text off the bar, as a monochrome display
                    // shows foreground 1.
                    for (int row = 11; row < 14; ++row) {
                      EXPECT_EQ(Attrs(row, 26, 27), Times("11", 27));
                    }
                  });
                  backend.Key(kEsc);
                  backend.Key(kEsc);
                },
                {"--mono"}),
            0);
}

struct MoveCase {
  std::uint16_t key;
  const char* shown;  // as ShownDrives writes it, after the key
  bool tone;
};

// Plays the keys of `cases` in the open window, each followed by a check.
void Play(TestBackend& backend, const std::vector<MoveCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto soundings = std::make_shared<int>(0);
    backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
    backend.Key(cases[i].key);
    backend.Then([c = cases[i], i, soundings] {
      EXPECT_EQ(ShownDrives(), c.shown) << "step " << i;
      EXPECT_EQ(ReadSpeaker().soundings, *soundings + (c.tone ? 1 : 0)) << "step " << i;
    });
  }
}

TEST_F(DriveWindowTest, TwoDrivesLeaveTwoBlankRowsWhereSpaceSoundsTheTone) {
  EXPECT_EQ(Run(2,
                [](TestBackend& backend) {
                  backend.Key(kF2);
                  backend.Then([] { EXPECT_EQ(ShownDrives(), "CD.. yn.. 0"); });
                  Play(backend, {
                                    {kDown, "CD.. yn.. 1", false},
                                    {kSpace, "CD.. yy.. 1", false},
                                    {kDown, "CD.. yy.. 2", false},
                                    {kSpace, "CD.. yy.. 2", true},
                                    {kDown, "CD.. yy.. 3", false},
                                    {kDown, "CD.. yy.. 3", false},
                                    {kLeft, "CD.. yy.. 3", true},
                                    {CharKey('x'), "CD.. yy.. 3", true},
                                    {kUp, "CD.. yy.. 2", false},
                                });
                  backend.Key(kEsc);
                  backend.Key(kEsc);
                }),
            0);
}

TEST_F(DriveWindowTest, SixDrivesScrollUnderTheBar) {
  EXPECT_EQ(Run(6,
                [](TestBackend& backend) {
                  backend.Key(kF2);
                  Play(backend, {
                                    {kUp, "CDEF ynnn 0", false},
                                    {kDown, "CDEF ynnn 1", false},
                                    {kDown, "CDEF ynnn 2", false},
                                    {kDown, "CDEF ynnn 3", false},
                                    {kDown, "DEFG nnnn 3", false},
                                    {kDown, "EFGH nnnn 3", false},
                                    {kDown, "EFGH nnnn 3", false},
                                    {kSpace, "EFGH nnny 3", false},
                                    {kUp, "EFGH nnny 2", false},
                                    {kUp, "EFGH nnny 1", false},
                                    {kUp, "EFGH nnny 0", false},
                                    {kUp, "DEFG nnnn 0", false},
                                    {kUp, "CDEF ynnn 0", false},
                                    {kUp, "CDEF ynnn 0", false},
                                });
                  backend.Key(kEsc);
                  // Every opening starts again at the first drive; the selection stays.
                  backend.Key(kF2);
                  backend.Then([] { EXPECT_EQ(ShownDrives(), "CDEF ynnn 0"); });
                  for (int i = 0; i < 5; ++i) backend.Key(kDown);
                  backend.Then([] { EXPECT_EQ(ShownDrives(), "EFGH nnny 3"); });
                  backend.Key(kEsc);
                  backend.Key(kEsc);
                }),
            0);
}

// What the list looks like after F5 and then the keys of a case in the
// window: kept, or forgotten (blank list, counts reset, path blank).
struct ListCase {
  std::vector<std::uint16_t> keys;
  bool forgotten;
};

TEST_F(DriveWindowTest, AChangeOrEnterForgetsTheListAndEscWithoutOneKeepsIt) {
  const ListCase cases[] = {
      {{kEsc}, false},
      {{kEnter}, true},
      {{kSpace, kSpace, kEsc}, true},
      {{kDown, kUp, kEsc}, false},
  };
  tree_.File("C/a/SAME.TXT", "1");
  tree_.File("C/b/SAME.TXT", "2");
  for (const ListCase& c : cases) {
    EXPECT_EQ(Run(2,
                  [&c](TestBackend& backend) {
                    backend.Key(kF5);
                    backend.Then([] { EXPECT_EQ(Row(4, 14, 6), "     2"); });
                    backend.Key(kF2);
                    for (std::uint16_t key : c.keys) backend.Key(key);
                    backend.Then([&c] {
                      if (c.forgotten) {
                        EXPECT_EQ(Row(8, 27, 52), std::string(52, ' '));
                        EXPECT_EQ(Row(1, 14, 64), std::string(64, ' '));
                        EXPECT_EQ(Row(2, 14, 6), "     1");
                        EXPECT_EQ(Row(3, 14, 6), "     0");
                        EXPECT_EQ(Row(4, 14, 6), "     0");
                        EXPECT_EQ(Row(4, 36, 10), "         0");
                      } else {
                        EXPECT_EQ(Row(8, 27, 10), " SAME.TXT ");
                        EXPECT_EQ(Row(4, 14, 6), "     2");
                      }
                    });
                    backend.Key(kEsc);
                  }),
              0);
  }
}

TEST_F(DriveWindowTest, TheNextScanCoversTheNewSelection) {
  tree_.File("C/a/ONC.TXT", "1");
  tree_.File("C/b/ONC.TXT", "2");
  tree_.File("D/a/OND.TXT", "1");
  tree_.File("D/b/OND.TXT", "2");
  EXPECT_EQ(Run(2,
                [](TestBackend& backend) {
                  backend.Key(kF5);
                  backend.Then([] { EXPECT_EQ(Row(8, 27, 10), " ONC.TXT  "); });
                  backend.Keys({kF2, kSpace, kDown, kSpace, kEnter});
                  backend.Key(kF5);
                  backend.Then([] {
                    EXPECT_EQ(Row(8, 27, 10), " OND.TXT  ");
                    EXPECT_EQ(Row(9, 27, 10), " OND.TXT  ");
                    EXPECT_EQ(Row(4, 14, 6), "     2");
                  });
                  backend.Key(kEsc);
                }),
            0);
}

TEST_F(DriveWindowTest, QueuedKeysAreLeftForTheCommandLoop) {
  EXPECT_EQ(Run(2,
                [](TestBackend& backend) {
                  // Queued while the command loop reads F2: the window must not take it.
                  backend.Then([] { PushKey(0x001B); });
                  backend.Key(kF2);
                  backend.Then([] {
                    EXPECT_EQ(KeyScript.ScriptCount, 1);
                    EXPECT_EQ(ShownDrives(), "CD.. yn.. 0");
                  });
                  backend.Key(kDown);
                  backend.Then([] { EXPECT_EQ(ShownDrives(), "CD.. yn.. 1"); });
                  backend.Key(kEnter);
                  // The queued Esc now ends the run without another key.
                }),
            0);
}

}  // namespace
}  // namespace vdx::e2e
