// F3: the scan mask dialog, its image, the field's refusals, the mask help
// box, and the scan that follows a new mask.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/key_input.h"
#include "platform/testing/test_backend.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// Attribute hex of cells named by letters.
std::string Hex(const std::string& letters, const std::vector<std::pair<char, const char*>>& map) {
  // Two hex digits are added for each letter found, the form Attrs returns: "gb" with g 71 and b
  // 1F gives "711F". A letter missing from the map adds nothing, so the result comes out short and
  // the comparison fails.
  std::string hex;
  for (char c : letters) {
    for (const auto& [letter, attr] : map) {
      if (letter == c) hex += attr;
    }
  }
  return hex;
}

// One key is queued for each character. An empty text queues none, which the test of invalid masks
// relies on for its empty entry.
void Type(TestBackend& backend, const std::string& text) {
  for (char ch : text) backend.Key(CharKey(ch));
}

// The twelve cells of the input field.
std::string Field() { return Row(9, 33, 12); }

// Runs as a step while a fresh dialog is open, since row 3 of the image holds the preset mask.
// Both tables have one character per screen cell, so a change to the image must be made at the
// same place in each.
void CheckDialogImage() {
  const char* const rows[] = {
      " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ ", "▐┌─[ Enter file name mask ]─┐▌",
      "▐│                          │▌", "▐│      [*.*         ]      │▌",
      "▐│                          │▌", "▐│  <Ret> - Accept entry    │▌",
      "▐│  <Esc> - Abort function  │▌", "▐│  <F1 > - Help            │▌",
      "▐└──────────────────────────┘▌", " ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ",
  };
  // g 71, b 1F, t 1E, k 1B, f 0F (also the field, written white on black), s 51.
  const char* const attrs[] = {
      "gggggggggggggggggggggggggggggg", "gbbbttttttttttttttttttttttbbbg",
      "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs", "gbbbbbbbffffffffffffffbbbbbbbs",
      "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs", "gbtttkkkttttttttttttttttttttbs",
      "gbtttkkkttttttttttttttttttttbs", "gbbbtkkttbttttttbbbbbbbbbbbbbs",
      "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs", "gggsssssssssssssssssssssssssss",
  };
  const std::vector<std::pair<char, const char*>> map = {{'g', "71"}, {'b', "1F"}, {'t', "1E"},
                                                         {'k', "1B"}, {'f', "0F"}, {'s', "51"}};
  // Image row i is screen row 6 + i, and image column 0 is screen column 24. The field starts at
  // image column 9, so its first cell is row 9, column 33, where Field() reads.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Row(6 + i, 24, 30), rows[i]) << "image row " << i;
    EXPECT_EQ(Attrs(6 + i, 24, 30), Hex(attrs[i], map)) << "image row " << i;
  }
}

void CheckHelpImage() {
  const char* const rows[] = {
      "╒═══════════════════[ Scan mask help ]══════════════════════╕",
      "│                                                           │",
      "│  The filename mask is used to determine which files  VDX  │",
      "│  will remember while scanning the disk(s). The  standard  │",
      "│  DOS filespec including wildcards is accepted.            │",
      "│                                                           │",
      "│  For example, using '*.*' as the mask will force VDX  to  │",
      "│  consider  EVERY file during the duplicate  search.  Or,  │",
      "│  you  may  scan every file beggining with 'A'  by  using  │",
      "│  'A*.*'.                                                  │",
      "│                                                           │",
      "╘═══════════════════════════════════════════════════════════╛",
  };
  // The box takes rows 5 to 16 and columns 8 to 68, so it hides the whole dialog, which lies in
  // rows 6 to 15 and columns 24 to 53.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Row(5 + i, 8, 61), rows[i]) << "help row " << i;
  const std::string frame = "0E";
  // The title row by cells: 20 of frame, 18 for "[ Scan mask help ]" with its blanks in cyan, then
  // 23 of frame, 61 in all.
  EXPECT_EQ(Attrs(5, 8, 61), Hex(std::string(20, 'y') + "wcwwwwcwwwwcwwwwcw" + std::string(23, 'y'),
                                 {{'y', "0E"}, {'w', "0F"}, {'c', "0B"}}));
  // "│  The filename mask ...": the frame, blanks cyan, characters grey.
  EXPECT_EQ(Attrs(7, 8, 8), frame + "0B0B070707" + "0B07");
  // Column 68 is 8 + 60, the right edge of the box.
  EXPECT_EQ(Attrs(7, 68, 1), frame);
  // Row 16 is the bottom edge, with one attribute throughout: 61 cells make 122 hex digits.
  EXPECT_EQ(Attrs(16, 8, 61), [] {
    std::string hex;
    for (int i = 0; i < 61; ++i) hex += "0E";
    return hex;
  }());
}

class MaskDialogTest : public ::testing::Test {
 protected:
  // Two names, each in two directories: the mask *.* finds four duplicates and *.TXT two, the
  // counts the rescan test expects.
  void SetUp() override {
    tree_.File("a/SAME.TXT", "1");
    tree_.File("b/SAME.TXT", "2");
    tree_.File("a/OTHER.DOC", "1");
    tree_.File("b/OTHER.DOC", "2");
  }
  // Starts the program anew on the same tree and returns its exit status. A script has to end with
  // an Esc at the main screen, as that is the key that leaves the program.
  int Run(std::function<void(TestBackend&)> script, std::vector<std::string> args = {}) {
    return RunProgram(OnDriveC(tree_.path(), std::move(args), std::move(script))).status;
  }
  TempTree tree_;
};

TEST_F(MaskDialogTest, ImageFieldAndHelpBoxOverTheScreenWhichComesBackWhole) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              // Once the dialog and Esc: the first message is gone and the empty
              // list forgotten, which rewrites the counters.
              backend.Keys({kF3, kEsc});
              // Shared storage, because the snapshot is taken by one step and compared in a later
              // one, when the script itself has long returned.
              auto before = std::make_shared<std::vector<std::string>>();
              backend.Then([before] { *before = Snapshot(); });
              backend.Key(kF3);
              backend.Then(CheckDialogImage);
              auto dialog = std::make_shared<std::vector<std::string>>();
              // Taken before the help box opens. The box covers the dialog completely, so the
              // comparison after it closes proves that the cells beneath were put back.
              backend.Then([dialog] { *dialog = Snapshot(); });
              backend.Key(kF1);
              backend.Then(CheckHelpImage);
              // On the main screen F5 would start a scan, so an unchanged dialog also shows that
              // the key went no further than the box.
              backend.Key(kF5);  // any key closes the help box
              backend.Then([dialog] { ExpectScreen(*dialog); });
              backend.Key(kEsc);
              backend.Then([before] { ExpectScreen(*before); });
              backend.Key(kEsc);
            }),
            0);
}

// Keys typed into a fresh dialog, the field afterwards, and the tones.
struct FieldCase {
  std::vector<std::uint16_t> keys;
  // All twelve cells, padded with blanks, because Field() returns the whole width.
  const char* field;
  // One tone is expected for each key refused.
  int tones;
};

TEST_F(MaskDialogTest, WhatTheFieldTakesAndRefuses) {
  const std::uint16_t a = CharKey('a');
  // The first key accepted replaces the preset mask, while a refused one leaves it standing. With
  // 'a', blank, '/' and '[' the field shows "A" and sounds three tones. Backspace is refused on
  // the preset text and on an empty field. Twelve letters fill the field, so the thirteenth is
  // refused.
  const FieldCase cases[] = {
      {{}, "*.*         ", 0},
      {{a, CharKey('*'), CharKey('.'), CharKey('t'), CharKey('x'), CharKey('t')},
       "A*.TXT      ",
       0},
      {{CharKey(' ')}, "*.*         ", 1},
      {{CharKey(',')}, "*.*         ", 1},
      {{CharKey('\\')}, "*.*         ", 1},
      {{CharKey(':')}, "*.*         ", 1},
      {{CharKey('+')}, "*.*         ", 1},
      {{a, CharKey(' '), CharKey('/'), CharKey('[')}, "A           ", 3},
      {{kBackspace}, "*.*         ", 1},
      {{a, kBackspace}, "            ", 0},
      {{a, kBackspace, kBackspace}, "            ", 1},
      {{kLeft, kRight, kUp, kDown, kHome, kF4}, "*.*         ", 6},
      {{CharKey('1'), CharKey('!'), CharKey('#'), CharKey('$'), CharKey('%'), CharKey('&'),
        CharKey('\''), CharKey('('), CharKey(')'), CharKey('-'), CharKey('@'), CharKey('^')},
       "1!#$%&'()-@^",
       0},
      {{CharKey('_'), CharKey('`'), CharKey('{'), CharKey('}'), CharKey('~'), CharKey('?')},
       "_`{}~?      ",
       0},
      {{a, a, a, a, a, a, a, a, a, a, a, a, CharKey('b')}, "AAAAAAAAAAAA", 1},
  };
  EXPECT_EQ(Run([&cases](TestBackend& backend) {
              // The steps may keep a reference to the case, as the table outlives the run.
              for (const FieldCase& c : cases) {
                backend.Key(kF3);
                // The count of soundings goes on from case to case, so its value is noted once the
                // dialog is open and only the difference is compared.
                auto soundings = std::make_shared<int>(0);
                backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
                for (std::uint16_t key : c.keys) backend.Key(key);
                backend.Then([&c, soundings] {
                  EXPECT_EQ(Field(), c.field);
                  EXPECT_EQ(ReadSpeaker().soundings - *soundings, c.tones) << c.field;
                });
                // Esc drops what was typed, so the mask in force stays *.* and the next case opens
                // on the same preset.
                backend.Key(kEsc);
                backend.Then([] { EXPECT_EQ(Row(3, 68, 11), "*.*        "); });
              }
              backend.Key(kEsc);
            }),
            0);
}

TEST_F(MaskDialogTest, AnInvalidMaskSoundsTheToneAndShowsTheMaskInForceAgain) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              // Typing x and erasing it empties the field first, since the preset text cannot be
              // erased directly. The first round then enters nothing, the second a name with two
              // dots.
              for (const char* typed : {"", "a.b.c"}) {
                backend.Key(kF3);
                backend.Key(CharKey('x'));
                backend.Key(kBackspace);  // an empty entry when `typed` is empty
                Type(backend, typed);
                // Noted after the typing, so the one tone counted below can only come from Enter.
                auto soundings = std::make_shared<int>(0);
                backend.Then([soundings] { *soundings = ReadSpeaker().soundings; });
                backend.Key(kEnter);
                backend.Then([soundings] {
                  EXPECT_EQ(ReadSpeaker().soundings, *soundings + 1);
                  EXPECT_EQ(Field(), "*.*         ");
                });
                // The refused entry leaves the dialog open, so an Esc is needed before the next
                // round can press F3.
                backend.Key(kEsc);
              }
              backend.Then([] { EXPECT_EQ(Row(3, 68, 11), "*.*        "); });
              backend.Key(kEsc);
            }),
            0);
}

TEST_F(MaskDialogTest, TypingGoesOnAfterTheHelpBox) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF3);
              Type(backend, "ab");
              backend.Key(kF1);
              // Shows that the box is really open. Otherwise the 'q' below would be typed into the
              // field.
              backend.Then([] { EXPECT_EQ(Row(7, 9, 20), "  The filename mask "); });
              backend.Key(CharKey('q'));  // closes the box, typed nowhere
              backend.Then([] { EXPECT_EQ(Field(), "AB          "); });
              // Typing had begun before the help box, so these keys are added to AB and do not
              // replace it as they would in a fresh field: the mask becomes ABC.*.
              Type(backend, "c.*");
              backend.Key(kEnter);
              backend.Then([] { EXPECT_EQ(Row(3, 62, 16), "Mask: ABC.*     "); });
              backend.Key(kEsc);
            }),
            0);
}

// After a list was shown: the keys in the dialog, the mask then shown, and
// the list found by the next F5 (its first name, or none).
struct RescanCase {
  std::vector<std::uint16_t> keys;
  const char* mask;
  // An empty string stands for a scan that finds nothing and selects the check for the message
  // instead. The blank in front is part of the list row.
  const char* firstName;
  const char* count;  // "Duplicates" after the next F5
};

TEST_F(MaskDialogTest, EveryOutcomeForgetsTheListAndTheNextScanUsesTheMask) {
  // Enter at once accepts the preset and Esc aborts, so both keep *.* and find the same four files
  // again. *.TXT leaves the SAME.TXT pair, and NONE matches no file.
  const RescanCase cases[] = {
      {{kEnter}, "Mask: *.*       ", " OTHER.DOC ", "     4"},
      {{kEsc}, "Mask: *.*       ", " OTHER.DOC ", "     4"},
      {{CharKey('*'), CharKey('.'), CharKey('t'), CharKey('x'), CharKey('t'), kEnter},
       "Mask: *.TXT     ",
       " SAME.TXT  ",
       "     2"},
      {{CharKey('n'), CharKey('o'), CharKey('n'), CharKey('e'), kEnter},
       "Mask: NONE      ",
       "",
       "     0"},
  };
  // A new run for each case, so that a mask set by one does not carry over to the next.
  for (const RescanCase& c : cases) {
    EXPECT_EQ(Run([&c](TestBackend& backend) {
                backend.Key(kF5);
                // Makes sure there is a list to forget. Without it the blank rows and zero counts
                // below would prove nothing.
                backend.Then([] { EXPECT_EQ(Row(4, 14, 6), "     4"); });
                backend.Key(kF3);
                for (std::uint16_t key : c.keys) backend.Key(key);
                // Checked before the next F5, so the cleared list, path and counters are the
                // dialog's doing and not the scan's.
                backend.Then([&c] {
                  EXPECT_EQ(Row(3, 62, 16), c.mask);
                  EXPECT_EQ(Row(8, 27, 52), std::string(52, ' '));
                  EXPECT_EQ(Row(1, 14, 64), std::string(64, ' '));
                  EXPECT_EQ(Row(3, 14, 6), "     0");
                  EXPECT_EQ(Row(4, 14, 6), "     0");
                  EXPECT_EQ(Row(4, 36, 10), "         0");
                });
                backend.Key(kF5);
                backend.Then([&c] {
                  const std::string first = c.firstName;
                  if (first.empty()) {
                    EXPECT_EQ(Row(8, 41, 24), "NO DUPLICATE FILES FOUND");
                  } else {
                    // Compares only as many cells as the name has, leaving out the time, date and
                    // size, which this test does not control.
                    EXPECT_EQ(Row(8, 27, static_cast<int>(first.size())), first);
                  }
                  EXPECT_EQ(Row(4, 14, 6), c.count);
                });
                backend.Key(kEsc);
              }),
              0);
  }
}

TEST_F(MaskDialogTest, QueuedKeysAreTypedIntoTheField) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              // Queued while the command loop reads F3: the field takes them.
              backend.Then([] {
                // These go into the program's own key queue, not through the backend. The 13 is
                // Enter, and no other Enter is sent, so the dialog is accepted only if the field
                // reads the queue to its end.
                for (KeyCode key :
                     {KeyCode{'s'}, KeyCode{'*'}, KeyCode{'.'}, KeyCode{'*'}, KeyCode{13}}) {
                  PushKey(key);
                }
              });
              backend.Key(kF3);
              backend.Then([] {
                // A count of 0 means that all five keys were used up and none is left for the
                // command loop.
                EXPECT_EQ(KeyScript.ScriptCount, 0);
                EXPECT_EQ(Row(3, 62, 16), "Mask: S*.*      ");
              });
              backend.Key(kEsc);
            }),
            0);
}

}  // namespace
}  // namespace vdx::e2e
