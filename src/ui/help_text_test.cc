#include "ui/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdx {
namespace {

TEST(HelpTextTest, OneLineForEveryRowOfTheWindowAndNoLongerThan75) {
  for (int i = 0; i < kHelpLineCount; ++i) {
    ASSERT_NE(HelpText[i], nullptr) << "line " << i;
    const std::string line = HelpText[i];
    EXPECT_LE(line.size(), 75u) << "line " << i;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << i << " ends in a blank";
  }
  EXPECT_EQ(HelpText[kHelpLineCount], nullptr);
}

TEST(HelpTextTest, PagesOpenWithTheirHeadingsAfterTwoEmptyLines) {
  struct Heading {
    int line;
    int blanks;
    const char* text;
  };
  const Heading headings[] = {
      {0, 31, "INTRODUCTION"},           {36, 25, "VDX COMMAND-LINE OPTIONS"},
      {61, 27, "VDX ON-LINE FUNCTIONS"}, {199, 28, "THE STATUS DISPLAY"},
      {218, 32, "WHATS NEXT ?"},         {294, 22, "FINDING FILES AND CHOOSING THEM"},
  };
  for (const Heading& h : headings) {
    EXPECT_EQ(HelpText[h.line], std::string(h.blanks, ' ') + h.text);
    if (h.line > 0) {
      EXPECT_STREQ(HelpText[h.line - 1], "") << h.text;
      EXPECT_STREQ(HelpText[h.line - 2], "") << h.text;
    }
  }
  EXPECT_STREQ(HelpText[16], "  1. Name mode.");
  EXPECT_STREQ(HelpText[20], "  2. Alias mode.");
  EXPECT_STREQ(HelpText[kHelpLineCount - 1], "");
}

TEST(HelpTextTest, KeyLinesOfTheOnLineFunctions) {
  struct KeyLine {
    int line;
    const char* text;
  };
  const KeyLine keys[] = {
      {63, "F1 - This help window."},
      {65, "F2 - Selection of the drive(s) to process. '/d=' from command-line."},
      {75, "F3 - Select scan mask. '/f=' from command-line."},
      {92, "F4 - Toggle scan mode ( Alias/Name ). '/m=' from command-line."},
      {105, "F5 - Begin processing. '/l=' from command-line."},
      {128, "F6 & F7 - Comparing the contents of two files."},
      {138, "F8 - Deleting a file."},
      {154, "F9 - Printing the list of duplicates. '/l=' from command-line."},
      {163, "F10 - Viewing a file."},
      {169, "T/t - Toggle file tag."},
      {179, "U/u - Untag all files."},
      {185, "^C-Z - Examine disk statistics."},
      {192, "Esc - Exit and return to DOS."},
  };
  for (const KeyLine& k : keys) EXPECT_STREQ(HelpText[k.line], k.text);
  // Every other line of the page is empty or an indented explanation.
  for (int i = 62; i < 199; ++i) {
    const std::string line = HelpText[i];
    bool key = false;
    for (const KeyLine& k : keys) key = key || k.line == i;
    if (!key && !line.empty()) {
      EXPECT_EQ(line.substr(0, 5), "     ") << "line " << i;
    }
  }
}

// What the paragraphs must say of the program as it behaves: the units a
// drive row's size can carry, where the default list file goes, every key
// the viewer takes, the answer to an unmapped drive letter, how the status
// figures count, which drive mappings are refused, what the exit status
// says, that a deletion with --trash moves the file and that L and an
// unattended --act change files too, and how the group panel marks the
// file under the bar.
TEST(HelpTextTest, ParagraphsSayWhatTheProgramShowsAndTakes) {
  struct Claim {
    int first, last;  // lines of the paragraph
    std::vector<const char*> words;
  };
  const Claim claims[] = {
      {65, 74, {"M is a million bytes", "G a thousand million", "T a million million"}},
      {154, 162, {"VDXLIST.LOG", "root of the first drive", "read-only and hidden"}},
      {163,
       168,
       {"Up,", "Down", "PgUp", "PgDn", "Home", "End", "Left", "Right", "Ctrl+Home",
        "Ctrl+PgUp/PgDn/Left/Right", "tab width 0, 4 or 8", "8th bit", "F1", "Esc"}},
      {138, 153, {"with --trash it is moved instead"}},
      {185, 191, {"a message says that the disk is not available"}},
      {192, 198, {"deleted (F8) or linked (L)"}},
      {199, 217, {"plus 1 (1 before any scan)", "K, M, G of 1024"}},
      {234,
       261,
       {"Nested or equal directories are refused",
        "could not write its --host-list or --json file"}},
      {262,
       271,
       {"replaces it by a link (L)", "answered Y", "told to by --keep and --act",
        "with --trash a deletion moves the file"}},
      {294,
       kHelpLineCount - 1,
       {"/ - Search the list.", "n - Search again", "8.3 name (in any case)",
        "real path (exactly as written)", "Esc leaves the line", "taller than 25 rows",
        "reverse video for the file under the bar", "[link]", "[kept]", "how many more files",
        "--min-size=BYTES", "--max-size=BYTES", "--no-empty", "--exclude=PATTERN",
        "A folder left out is not entered", "--json records", "writes nothing at all",
        "written once"}},
  };
  for (const Claim& claim : claims) {
    std::string text;
    for (int i = claim.first; i <= claim.last; ++i) text += std::string(HelpText[i]) + ' ';
    std::string joined;  // runs of blanks as one, so words may wrap
    for (const char ch : text) {
      if (ch != ' ' || joined.empty() || joined.back() != ' ') joined += ch;
    }
    for (const char* word : claim.words) {
      EXPECT_NE(joined.find(word), std::string::npos) << HelpText[claim.first] << ": " << word;
    }
  }
}

// The plans page lists what is still to come: nothing the help describes as
// done already.
TEST(HelpTextTest, WhatsNextListsOnlyWhatIsStillPlanned) {
  std::string page;
  for (int i = 218; i < 234; ++i) page += std::string(HelpText[i]) + '\n';
  for (const char* done : {"search", "hard links", "Search"}) {
    EXPECT_EQ(page.find(done), std::string::npos) << done;
  }
}

}  // namespace
}  // namespace vdx
