// F9: the output file dialog, every refusal and question, and the report it
// writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/testing/test_backend.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Queues one key press for each character and presses no Enter, so a caller that wants the text
// accepted must queue kEnter itself.
void Type(TestBackend& backend, const std::string& text) {
  for (char ch : text) backend.Key(CharKey(ch));
}

// The two files differ in directory and in the case of their names, yet form one duplicate group,
// so F5 gives a list that F9 can write.
class OutputDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("a/SAME.TXT", "1");
    tree_.File("b/same.txt", "2");
  }
  // Queues the script against the fixture's tree as drive C: and returns the exit status. The
  // checks in Then run between the queued keys, while the program is waiting for input.
  int Run(std::function<void(TestBackend&)> script) {
    return RunProgram(OnDriveC(tree_.path(), {}, std::move(script))).status;
  }
  TempTree tree_;
};

// No F5 comes before F9, so the list is still empty. The first Esc answers the notice and the
// second leaves the program.
TEST_F(OutputDialogTest, RefusesAnEmptyList) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF9);
              backend.Then([] {
                EXPECT_NE(Row(12).find("No duplicate files in list.  Function cancelled."),
                          std::string::npos);
              });
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

// The terminal keeps up while the list is written: the question is gone and
// the message shows, though the program reads no key until it is done.
TEST_F(OutputDialogTest, TheScreenShowsTheWriteWhileItRuns) {
  // The order matters: the first pass needs the default file to be absent, and its own write
  // creates it. The second pass puts known contents there, so that the overwrite question comes
  // up.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    if (existing) tree_.File("VDXLIST.LOG", "old");
    EXPECT_EQ(Run([existing](TestBackend& backend) {
                // The count is shared because the hook and the later check both use it after this
                // script function has returned.
                auto writes = std::make_shared<int>(0);
                // The hook serves as a look at the screen in the middle of a write. It returns
                // false on every path, and other files are left out of the count.
                backend.failWrite = [&backend, writes](std::string_view host) {
                  if (!host.ends_with("VDXLIST.LOG")) return false;
                  ++*writes;
                  EXPECT_NE(backend.PresentedRow(6).find("List of duplicate files being written."),
                            std::string::npos)
                      << backend.PresentedRow(6);
                  // The prompt and the question both use row 10, so either one left over from
                  // before the write would be found here.
                  EXPECT_EQ(backend.PresentedRow(10).find("already exists"), std::string::npos);
                  EXPECT_EQ(backend.PresentedRow(10).find("Enter drive"), std::string::npos);
                  return false;
                };
                backend.Keys({kF5, kF9, kEnter});
                // Only the second pass gets the question; without it, this key would go to
                // whatever reads input after the write.
                if (existing) backend.Key(CharKey('w'));
                // The expectations inside the hook prove nothing if it never runs for this file,
                // so at least one write is required.
                backend.Then([writes] { EXPECT_GT(*writes, 0); });
                backend.Key(kEsc);
              }),
              0);
  }
}

TEST_F(OutputDialogTest, TypingEditingAndEsc) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF5);
              backend.Key(kF9);
              backend.Then([] {
                EXPECT_EQ(Row(10, 10, 40), " Enter drive, path and list file name.  ");
                EXPECT_EQ(Row(11, 10, 18), " <VDXLIST.LOG>: _ ");
                EXPECT_EQ(Row(12, 10, 55),
                          " ESC to abort function, or ENTER to use default file.  ");
                EXPECT_EQ(Attrs(11, 11, 1), "60");
              });
              // Letters are shown in upper case as they are typed, and the underscore stays just
              // after the last one.
              Type(backend, "a:\\dups.txt");
              backend.Then([] { EXPECT_EQ(Row(11, 10, 30), " <VDXLIST.LOG>: A:\\DUPS.TXT_  "); });
              // This key takes back one character: DUPS.TXT becomes DUPS.TX and the underscore
              // moves left with it.
              backend.Key(0x0E08);
              backend.Then([] { EXPECT_EQ(Row(11, 10, 30), " <VDXLIST.LOG>: A:\\DUPS.TX_   "); });
              // Esc here closes only the dialog and brings the list back; the later Esc ends the
              // program.
              backend.Key(kEsc);
              backend.Then([] {
                EXPECT_EQ(Row(10).find("Enter drive"), std::string::npos);  // the prompt is gone
                EXPECT_EQ(Row(8, 27, 10), " SAME.TXT ");
              });
              backend.Key(kEsc);
            }),
            0);
  EXPECT_FALSE(fs::exists(tree_.path() / "DUPS.TXT"));
}

// The field starts at column 26, after the 16 cells of the prompt. With 43 characters the text
// ends at column 68 and the underscore stands at 69; the 44th character takes that last cell, next
// to the frame in column 70.
TEST_F(OutputDialogTest, TheFortyFifthCharacterIsRefused) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF5);
              backend.Key(kF9);
              Type(backend, std::string(43, 'x'));
              backend.Then([] { EXPECT_EQ(Row(11, 69, 1), "_"); });
              backend.Key(CharKey('y'));
              // 44 typed: the underscore would be outside the window.
              auto soundings = std::make_shared<int>(0);
              // The count of tones is taken before the extra key, so the next check sees only what
              // that key adds.
              backend.Then([soundings] {
                EXPECT_EQ(Row(11, 69, 2), "Y│");
                *soundings = ReadSpeaker().soundings;
              });
              // The 45th character must sound exactly one tone and leave the field as it was.
              backend.Key(CharKey('z'));
              backend.Then([soundings] {
                EXPECT_EQ(ReadSpeaker().soundings, *soundings + 1);
                EXPECT_EQ(Row(11, 69, 2), "Y│");
              });
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

// One run goes through the refusals in turn. Each is dismissed by a key and returns to an empty
// field, so the next name can be typed without erasing the last.
TEST_F(OutputDialogTest, ProtectedFilesAreRefusedAndExistingOnesQuestioned) {
  tree_.Dir("sub");
  fs::permissions(tree_.File("ro.txt", "x"), fs::perms::owner_write, fs::perm_options::remove);
  // The leading dot makes the file hidden to the program, and its short name is HID~1, which is
  // what the script types below.
  tree_.File(".hid", "x");
  // The old contents are known so that the end of the test can tell appending from overwriting.
  tree_.File("old.txt", "old\r\n");
  EXPECT_EQ(
      Run([](TestBackend& backend) {
        backend.Key(kF5);
        backend.Key(kF9);
        Type(backend, "sub");
        backend.Key(kEnter);
        backend.Then([] {
          EXPECT_EQ(Row(11, 10, 40), "  Permission to use given file denied.  ");
          EXPECT_EQ(Row(12, 10, 8), "  SUB   ");
          EXPECT_EQ(Row(13, 10, 30), "  Above file is a directory.  ");
          EXPECT_EQ(Row(15, 9, 29), "╚[ Hit any key to continue ]═");
        });
        backend.Key(CharKey('q'));  // dismisses it; the field is empty again
        backend.Then([] { EXPECT_EQ(Row(11, 10, 20), " <VDXLIST.LOG>: _   "); });
        Type(backend, "ro.txt");
        backend.Key(kEnter);
        backend.Then([] { EXPECT_EQ(Row(13, 10, 35), "  Above file is marked READ ONLY.  "); });
        backend.Key(kEsc);  // any key, Esc included
        Type(backend, "hid~1");
        backend.Key(kEnter);
        backend.Then(
            [] { EXPECT_EQ(Row(13, 10, 42), "  Above file is a HIDDEN or SYSTEM file.  "); });
        backend.Key(kEnter);
        Type(backend, "old.txt");
        backend.Key(kEnter);
        backend.Then([] {
          EXPECT_EQ(Row(10, 10, 60),
                    " Given file already exists.  Enter A, W, or R to Append to  ");
          EXPECT_EQ(Row(11, 10, 60),
                    " the file, Write over the file, or Re-enter the file name.  ");
          EXPECT_EQ(Row(12, 10, 10), " OLD.TXT  ");
        });
        backend.Key(CharKey('x'));  // ignored
        backend.Key(kF1);           // the tone
        // R returns to an empty field instead of keeping OLD.TXT, which is why the name is typed
        // again before A is chosen.
        backend.Key(CharKey('r'));
        backend.Then([] { EXPECT_EQ(Row(11, 10, 20), " <VDXLIST.LOG>: _   "); });
        Type(backend, "old.txt");
        backend.Key(kEnter);
        backend.Key(CharKey('a'));
        backend.Key(kEsc);
      }),
      0);
  const std::string report = ReadFile(tree_.path() / "old.txt");
  // The five old bytes are still in front, followed by a form feed that starts the appended report
  // on a new page.
  EXPECT_EQ(report.substr(0, 6), "old\r\n\x0C");
  EXPECT_NE(report.find("Duplicate file list OLD.TXT created on "), std::string::npos);
}

// The options are built by hand because the start directory must differ from the root of C:. The
// report has to land in START, which shows that the default name follows the current directory.
TEST_F(OutputDialogTest, EnterAloneWritesTheDefaultFileInTheStartDirectory) {
  tree_.Dir("start");
  RunOptions options;
  options.args = {"--drive=C:" + tree_.path().string()};
  options.workingDir = tree_.path() / "start";
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF9);
    backend.Key(kEnter);
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
  const std::string report = ReadFile(tree_.path() / "start" / "VDXLIST.LOG");
  EXPECT_NE(report.find("Duplicate file list VDXLIST.LOG created on "), std::string::npos);
}

// The directory NODIR does not exist, so the open fails. Enter dismisses the message and the
// prompt returns, hence two Escs: one for the dialog and one for the program.
TEST_F(OutputDialogTest, AFailedOpenIsShownAndAskedAgain) {
  EXPECT_EQ(Run([](TestBackend& backend) {
              backend.Key(kF5);
              backend.Key(kF9);
              Type(backend, "nodir\\x.txt");
              backend.Key(kEnter);
              backend.Then([] {
                EXPECT_EQ(Row(11, 10, 34), "  Unable to open the given file:  ");
                EXPECT_EQ(Row(12, 10, 16), "  NODIR\\X.TXT   ");
              });
              backend.Key(kEnter);
              backend.Key(kEsc);
              backend.Key(kEsc);
            }),
            0);
}

}  // namespace
}  // namespace vdx::e2e
