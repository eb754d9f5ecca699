// F1: the help window, its frame and first and last pages, its scrolling
// limits, and the text's agreement with the program's own usage texts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/key_input.h"
#include "frame/options.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"
#include "tests/e2e/e2e_support.h"
#include "ui/help_text.h"

namespace vdx::e2e {
namespace {

// The window shows help lines origin to origin + 20, black on grey.
void ExpectHelpAt(int origin) {
  // Screen rows 2 to 22 are the text area, between the border rows 1 and 23 that ExpectFrame
  // checks. The origin must not exceed kHelpLineCount - 21, or HelpText is read past its end.
  for (int k = 0; k < 21; ++k) {
    std::string line = HelpText[origin + k];
    // The padding makes the comparison cover the full width, so remains of a longer line from the
    // page shown before are caught. It comes before the translation below, while one byte is still
    // one column: « takes two bytes in UTF-8, and padding afterwards would come out a column
    // short.
    line.resize(76, ' ');
    std::string shown;
    for (char ch : line) {
      // The text is ASCII but for the tag mark, code page 437's «.
      if (static_cast<unsigned char>(ch) == 0xAE) {
        shown += "«";
      } else {
        shown += ch;
      }
    }
    // A failed ASSERT leaves this helper only: the first wrong row is reported, and the caller
    // goes on with its next step.
    ASSERT_EQ(Row(2 + k, 2, 76), shown) << "origin " << origin << ", window row " << k;
  }
}

void ExpectFrame() {
  EXPECT_EQ(Row(1, 1, 78), "╒" + Times("═", 76) + "╕");
  EXPECT_EQ(Row(23, 1, 78),
            "╘═══════════[ PGUP-PGDN-HOME-END  ↑ and ↓       ESC to exit help ]═══════════╛");
  for (int row = 2; row < 23; ++row) {
    EXPECT_EQ(Row(row, 1, 1), "│");
    EXPECT_EQ(Row(row, 78, 1), "│");
    // Attrs gives two hex digits a cell, so 78 cells are one 5F border cell, 76 text cells of 70
    // and another 5F.
    EXPECT_EQ(Attrs(row, 1, 78), "5F" + Times("70", 76) + "5F") << "row " << row;
  }
  EXPECT_EQ(Attrs(1, 1, 78), Times("5F", 78));
  EXPECT_EQ(Attrs(23, 1, 78), Times("5F", 78));
}

class HelpWindowTest : public ::testing::Test {
 protected:
  // One name in three directories gives F5 a list with a second entry, which the closing test
  // needs to move the bar off its first place.
  void SetUp() override {
    tree_.File("a/SAME.TXT", "1");
    tree_.File("b/SAME.TXT", "2");
    tree_.File("c/SAME.TXT", "3");
  }
  // Runs the program on drive C: with no further arguments and returns its exit status. The script
  // only queues keys and checks; each Then check sees the screen as the keys queued before it left
  // it.
  int Run(std::function<void(TestBackend&)> script) {
    return RunProgram(OnDriveC(tree_.path(), {}, std::move(script))).status;
  }
  TempTree tree_;
};

TEST_F(HelpWindowTest, FrameFirstPageAndLastPage) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF1);
              backend.Then([] {
                ExpectFrame();
                ExpectHelpAt(0);
              });
              backend.Key(kEnd);
              backend.Then([] {
                ExpectFrame();
                ExpectHelpAt(kHelpLineCount - 21);
              });
              // The first Esc closes the help window, the second leaves the program with status 0.
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

struct ScrollCase {
  std::uint16_t key;
  int times;
  int origin;  // after the key, pressed `times` times
};

TEST_F(HelpWindowTest, ScrollingStopsAtBothEndsSilentlyAndOtherKeysDoNothing) {
  // The origins build on each other, as all rows run in one opening of the window. A page is 21
  // lines and the last origin is 320, that is kHelpLineCount - 21. So PgDn from 1 gives 22, PgDn
  // from 308 would give 329 and stops at 320, and 16 pages from 0 would give 336 and stop there
  // too. Changing the length of the help text means changing the 320, 308 and 319 here.
  const ScrollCase cases[] = {
      {kUp, 1, 0},     {kPgUp, 1, 0},   {kHome, 1, 0},    {kDown, 1, 1},          {kPgDn, 1, 22},
      {kPgUp, 1, 1},   {kPgUp, 1, 0},   {kDown, 10, 10},  {kPgUp, 1, 0},          {kEnd, 1, 320},
      {kDown, 1, 320}, {kPgDn, 1, 320}, {kEnd, 1, 320},   {kUp, 12, 308},         {kPgDn, 1, 320},
      {kUp, 1, 319},   {kF1, 1, 319},   {kF4, 1, 319},    {CharKey('x'), 1, 319}, {kEnter, 1, 319},
      {kLeft, 1, 319}, {kHome, 1, 0},   {kPgDn, 16, 320},
  };
  EXPECT_EQ(Run([&cases](TestBackend& backend) {
              backend.Key(kF1);
              // Shared, because the checks that use the count run after this script function has
              // returned. It is read once the window is open, so earlier tones do not matter.
              auto soundings = std::make_shared<int>(0);
              backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
              for (const ScrollCase& c : cases) {
                for (int i = 0; i < c.times; ++i) backend.Key(c.key);
                // Here c refers to an element of the array in the test body, which outlives the
                // run, so the reference is still good when the check is carried out.
                backend.Then([&c, soundings] {
                  ExpectHelpAt(c.origin);
                  EXPECT_EQ(ReadSpeaker().soundings, *soundings) << "no tone";
                });
              }
              backend.Key(kEsc);
              // Every opening starts at the first line again.
              backend.Key(kF1);
              backend.Then([] { ExpectHelpAt(0); });
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

TEST_F(HelpWindowTest, ClosingLeavesListBarAndStatusAsTheyWere) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF5);
              backend.Key(kDown);
              // The snapshot is taken with the bar moved, so a window that redrew the list in its
              // starting state on closing would not pass.
              auto before = std::make_shared<std::vector<std::string>>();
              backend.Then([before] {
                EXPECT_EQ(Attrs(9, 27, 1), "1E");  // the bar on the second entry
                *before = Snapshot();
              });
              backend.Key(kF1);
              // Scrolling in the window must not reach the list beneath it.
              backend.Key(kPgDn);
              backend.Key(kEsc);
              backend.Then([before] { ExpectScreen(*before); });
              backend.Key(kEsc);
            }),
            0);
}

TEST_F(HelpWindowTest, QueuedKeysAreTakenLikeTypedOnes) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              // Queued while the command loop reads F1: the help window takes it.
              backend.Then([] { PushKey(0x4F00); });
              backend.Key(kF1);
              backend.Then([] {
                // An empty queue shows that the pushed key was taken, and the last page shows that
                // it was taken as End.
                EXPECT_EQ(KeyScript.ScriptCount, 0);
                ExpectHelpAt(kHelpLineCount - 21);
              });
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

std::vector<std::string> Lines(const std::string& text) {
  // A last line without a line end still counts, and a final line end adds no empty line.
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpTextAgreementTest, TheOptionsPageHoldsTheUsageTextLineByLine) {
  std::vector<std::string> usage = Lines(UsageText());
  while (!usage.empty() && usage.back().empty()) usage.pop_back();
  ASSERT_EQ(usage.size(), 17u);
  for (std::size_t i = 0; i < usage.size(); ++i) {
    EXPECT_EQ(HelpText[42 + i], usage[i]) << "help line " << 42 + i;
  }
}

TEST(HelpTextAgreementTest, EveryPlatformOptionIsExplained) {
  int options = 0;
  for (const std::string& line : Lines(PlatformHelpText())) {
    if (line.rfind("  --", 0) != 0) continue;
    // For "  --quiet text" the blank is found at 9, so 7 characters from position 2 give
    // "--quiet". An option with nothing after it is taken to the end of the line.
    const std::string option = line.substr(2, line.find(' ', 2) - 2);
    ++options;
    bool found = false;
    for (int i = 0; i < kHelpLineCount; ++i) {
      // The blank after the option keeps a short name from being satisfied by a longer one that
      // begins with it.
      found = found || std::string(HelpText[i]).rfind("  " + option + " ", 0) == 0;
    }
    EXPECT_TRUE(found) << option << " is not on the help window's PLATFORM OPTIONS page";
  }
  // Without a lower bound the test would pass on a help text in which no option line was
  // recognised.
  EXPECT_GE(options, 6);
}

}  // namespace
}  // namespace vdx::e2e
