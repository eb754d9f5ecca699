// The command line: every refusal of the options, and unattended runs that
// scan, write the list file and leave by themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/tone.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

class UnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("a/DUP.TXT", "one");
    tree_.File("b/dup.txt", "two");
    tree_.File("only.txt", "three");
  }

  RunResult Run(std::vector<std::string> args, std::function<void(TestBackend&)> script = {}) {
    return RunProgram(OnDriveC(tree_.path(), std::move(args), std::move(script)));
  }

  TempTree tree_;
};

TEST_F(UnattendedTest, RefusedOptions) {
  tree_.Dir("LISTS");
  fs::permissions(tree_.File("RO.TXT", "x"), fs::perms::owner_write, fs::perm_options::remove);
  tree_.File(".hid", "x");
  tree_.File("OLD.TXT", "x");
  struct Case {
    std::vector<std::string> args;
    const char* message;  // after the usage text; null: no usage screen
    const char* line;     // the whole output, when there is no usage screen
    std::vector<std::uint16_t> keys;
  };
  const Case cases[] = {
      {{"x"}, "", nullptr, {}},
      {{"d=c"}, "", nullptr, {}},
      {{"/x=1"}, "", nullptr, {}},
      {{"/"}, "", nullptr, {}},
      {{"/d"}, "Syntax error in '/d=' option.", nullptr, {}},
      {{"/m=alias", "/m"}, "Syntax error in '/m=' option.", nullptr, {}},
      {{"/fx"}, "Syntax error in '/f=' option.", nullptr, {}},
      {{"/l"}, "Syntax error in '/l=' option.", nullptr, {}},
      {{"/m=bogus"}, "Syntax error in '/m=' option.", nullptr, {}},
      {{"/f="}, "Bad filename mask in '/f=' option.", nullptr, {}},
      {{"/f=a.b.c"}, "Bad filename mask in '/f=' option.", nullptr, {}},
      {{"/f=abcdefgh.txtx"}, "Bad filename mask in '/f=' option.", nullptr, {}},
      {{"/l=a:"}, "Bad output filename.", nullptr, {}},
      {{"/l=lists"}, nullptr, "LISTS is a Directory.\n", {}},
      {{"/l=ro.txt"}, nullptr, "RO.TXT is a Read-only File.\n", {}},
      {{"/l=hid~1"}, nullptr, "HID~1 is a Hidden File.\n", {}},
      {{"/l=old.txt"}, "User aborted.", nullptr, {kEsc}},
      {{"/l=old.txt"}, "User aborted.", nullptr, {0x2E03}},
      {{"/l=old.txt"}, "User aborted.", nullptr, {0x0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult result = Run(c.args, [&c](TestBackend& backend) {
      for (std::uint16_t key : c.keys) backend.Key(key);
    });
    EXPECT_EQ(result.status, 1);
    // One line on standard error names the refused argument as given.
    EXPECT_NE(result.errors.find("vdx: option \"" + c.args.back() + "\" refused"),
              std::string::npos)
        << result.errors;
    if (c.message != nullptr) {
      const std::size_t usage = result.output.find("Usage: VDX [options]\n");
      ASSERT_NE(usage, std::string::npos) << result.output;
      const std::string tail = "         and return to DOS.\n\n" + std::string(c.message);
      EXPECT_NE(result.output.find(tail), std::string::npos) << result.output;
      EXPECT_NE(result.output.find(" VDX v1.51"), std::string::npos);
      EXPECT_EQ(result.output.find("Timing system"), std::string::npos);
    } else {
      EXPECT_EQ(result.output, c.line);
    }
  }
}

// The dialog types the name key by key: a name it would not take exactly as
// typed is refused before anything is written.
TEST_F(UnattendedTest, ListNamesNotTypedAsTheyStandAreRefused) {
  tree_.File("KEEP.TXT", "precious");
  tree_.Dir("abcdefgh/abcdefgh/abcdefgh/abcdefgh");
  const std::string cases[] = {
      "keep.txt\rnew.txt",  // Enter in the middle, then W answers "overwrite"
      "keep.txt\x1b",       // Esc
      "new\b\b\b.txt",      // Backspaces
      "new\t.txt",          // any other control character
      "new\x7f.txt",
      "caf\xc3\xa9.txt",                                    // bytes of 0x80 and above
      "abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcde.txt",  // 45 characters
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const RunResult result = Run({"/l=" + name});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("and return to DOS.\n\nBad output filename."), std::string::npos)
        << result.output;
    EXPECT_NE(result.errors.find("refused: Bad output filename.\n"), std::string::npos);
    // The line names the argument in visible characters, and stays one line:
    // a carriage return or an Esc of the name never reaches the terminal.
    for (const char control : {'\r', '\x1b', '\b', '\t', '\x7f'}) {
      EXPECT_EQ(result.errors.find(control), std::string::npos) << result.errors;
    }
    EXPECT_EQ(ReadFile(tree_.path() / "KEEP.TXT"), "precious");
    EXPECT_TRUE(fs::is_empty(tree_.path() / "abcdefgh/abcdefgh/abcdefgh/abcdefgh"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tree_.path())) ++entries;
    EXPECT_EQ(entries, 5);  // a, b, only.txt, KEEP.TXT, abcdefgh
  }
  EXPECT_NE(Run({"/l=keep.txt\rnew\x1b[2J.txt"})
                .errors.find("vdx: option \"/l=keep.txt\\x0Dnew\\x1B[2J.txt\" refused"),
            std::string::npos);
  // Bytes beyond ASCII are written as escapes too: the line is plain ASCII.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/l=caf\xE9.txt"},
        std::vector<std::string>{"--drive=C:" + (tree_.path() / "caf\xE9").string()}}) {
    SCOPED_TRACE(args[0]);
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("vdx: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("caf\\xE9"), std::string::npos) << result.errors;
    for (const char ch : result.errors) {
      EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
    }
  }
  // 44 characters are typed whole.
  EXPECT_EQ(Run({"/l=abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcd.txt"}).status, 0);
  EXPECT_TRUE(fs::exists(tree_.path() / "abcdefgh/abcdefgh/abcdefgh/abcdefgh/ABCD.TXT"));
}

// Every way an unattended run can end without its list file, but for an
// empty duplicate list, ends with status 1; without a terminal each message
// and notice also goes to standard error, and the last line says why.
TEST_F(UnattendedTest, RunsWithoutAListFileEndWithStatusOneAndSayWhy) {
  for (int i = 0; i < 500; ++i) tree_.File("many/F" + std::to_string(i) + ".TXT", "x");
  struct Case {
    std::vector<std::string> args;
    std::function<void(TestBackend&)> script;
    int status;
    std::string notice;  // a line of standard error
    std::string last;    // its last line
  };
  const std::string notWritten = "vdx: no list file was written: ";
  const Case cases[] = {
      {{"/d=q", "/l=out.txt"},
       {},
       1,
       "vdx: A disk drive must be selected to begin processing\n",
       notWritten + "A disk drive must be selected to begin processing\n"},
      {{"--memory=20000", "/l=out.txt"},
       {},
       1,
       "vdx: Too little memory.  Execution terminated.\n",
       notWritten + "Too little memory.  Execution terminated.\n"},
      {{"/l=nodir\\out.txt"},
       {},
       1,
       "vdx: Unable to open the given file: NODIR\\OUT.TXT\n",
       notWritten + "Unable to open the given file: NODIR\\OUT.TXT\n"},
      {{"/l=out.txt"},
       [](TestBackend& backend) { backend.failWrite = [](std::string_view) { return true; }; },
       1,
       "vdx: Error writing list file.  The list is incomplete.\n",
       "vdx: an incomplete list file OUT.TXT was left: Error writing list file.  The list is "
       "incomplete.\n"},
      {{"/f=only.*", "/l=out.txt"},
       {},
       0,
       "vdx: No duplicate files in list.  Function cancelled.\n",
       ""},
      {{"/l=out.txt"}, {}, 0, "vdx: Building file list.  Please wait...\n", ""},
      {{"/l=out.txt"}, {}, 0, "vdx: List of duplicate files being written.\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const RunResult result = Run(c.args, c.script);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.errors.find(c.notice), std::string::npos) << result.errors;
    if (!c.last.empty()) {
      EXPECT_TRUE(result.errors.ends_with(c.last)) << result.errors;
    }
    EXPECT_EQ(result.errors.find("no list file was written") == std::string::npos &&
                  result.errors.find("incomplete list file") == std::string::npos,
              c.status == 0);
    // The progress bar is not written there.
    EXPECT_EQ(result.errors.find("Progress"), std::string::npos);
    fs::remove(tree_.path() / "OUT.TXT");
  }
}

// A list name longer than 8.3 is the file DOS makes of it, on the first run
// and on the next; one that is still no 8.3 name is never made.
TEST_F(UnattendedTest, ListNamesAreDosNamesRunAfterRun) {
  EXPECT_EQ(Run({"/l=verylongfilename.text"}).status, 0);
  EXPECT_NE(ReadFile(tree_.path() / "VERYLONG.TEX").find("C:\\A\\DUP.TXT"), std::string::npos);
  const RunResult again =
      Run({"/l=verylongfilename.text"}, [](TestBackend& backend) { backend.Key(CharKey('w')); });
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("VERYLONGFILENAME.TEXT already exists."), std::string::npos);
  EXPECT_NE(ReadFile(tree_.path() / "VERYLONG.TEX").find("C:\\A\\DUP.TXT"), std::string::npos);

  for (const char* name : {"a.b.c", "a.b.c"}) {
    const RunResult result = Run({std::string("/l=") + name});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("vdx: Unable to open the given file: A.B.C\n"), std::string::npos)
        << result.errors;
    EXPECT_FALSE(fs::exists(tree_.path() / "A.B.C"));
  }
}

TEST_F(UnattendedTest, AnExistingListFileThatCannotBeOpenedIsRefused) {
  tree_.File("LOCKED.TXT", "x");
  const RunResult result = Run({"/l=locked.txt"}, [](TestBackend& backend) {
    backend.failOpen = [](std::string_view host) { return host.ends_with("LOCKED.TXT"); };
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("and return to DOS.\n\nBad output filename."), std::string::npos)
      << result.output;
}

TEST_F(UnattendedTest, WritesTheListAndLeaves) {
  const RunResult result = Run({"/d=c", "/f=*.txt", "/l=out.txt"});
  EXPECT_EQ(result.status, 0);
  const std::string report = ReadFile(tree_.path() / "OUT.TXT");
  EXPECT_NE(report.find("Duplicate file list OUT.TXT created on "), std::string::npos);
  EXPECT_NE(report.find("\r\nC:\\A\\DUP.TXT "), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nC:\\B\\DUP.TXT "), std::string::npos) << report;
  EXPECT_EQ(report.find("ONLY.TXT"), std::string::npos);
}

// Without a terminal nothing waits for the start-up timing: with a clock
// that never ticks, NAME and ALIAS runs still scan, write their lists and
// leave.
TEST_F(UnattendedTest, TheRunDoesNotWaitForTheStartUpTiming) {
  for (const char* mode : {"/m=name", "/m=alias"}) {
    SCOPED_TRACE(mode);
    tree_.File("c/copy.txt", "one");
    const RunResult result =
        Run({"/d=c", mode, "/f=*.txt", "/l=out.txt"}, [](TestBackend& backend) {
          backend.startupTicks = false;
          backend.onExit = [recordState = backend.onExit](int status) {
            EXPECT_EQ(ToneState.CalibrationTicks.load(), 0);
            recordState(status);
          };
        });
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string report = ReadFile(tree_.path() / "OUT.TXT");
    EXPECT_NE(report.find("\r\nC:\\A\\DUP.TXT "), std::string::npos) << report;
    fs::remove(tree_.path() / "OUT.TXT");
  }
}

TEST_F(UnattendedTest, AppendsWithAFormFeedOrWritesOver) {
  tree_.File("OUT.TXT", "old report\r\n");
  RunResult result = Run({"/l=out.txt"}, [](TestBackend& backend) { backend.Key(CharKey('a')); });
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("OUT.TXT already exists.\nEnter 'A' or 'W' to append to or write "
                               "over the file. \n"),
            std::string::npos);
  std::string report = ReadFile(tree_.path() / "OUT.TXT");
  EXPECT_EQ(report.substr(0, 14), "old report\r\n\x0C ");
  EXPECT_NE(report.find("VARDEX - V1.51 \r\n"), std::string::npos);

  result = Run({"/l=out.txt"}, [](TestBackend& backend) { backend.Key(CharKey('W')); });
  EXPECT_EQ(result.status, 0);
  report = ReadFile(tree_.path() / "OUT.TXT");
  EXPECT_EQ(report.substr(0, 48), std::string(48, ' '));
  EXPECT_EQ(report.find("old report"), std::string::npos);
}

// A list file the command line did not ask about (the default name, or one
// that appeared during the scan) is asked about by the dialog, and the answer
// comes from the keyboard. The run still leaves by itself afterwards: only the
// one answer key is typed, and a run that waited for more would fail here.
TEST_F(UnattendedTest, AnAnswerTypedAtTheDialogStillEndsTheRun) {
  const struct {
    char answer;
    int status;
    const char* startOfList;
  } cases[] = {
      {'W', 0, "                                                 VARDEX"},
      {'a', 0, "old\x0C "},
      {'R', 1, "old"},  // the name prompt then takes the run's Esc: nothing is written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    tree_.File("VDXLIST.LOG", "old");
    const RunResult result =
        Run({"/l="}, [&](TestBackend& backend) { backend.Key(CharKey(c.answer)); });
    EXPECT_EQ(result.status, c.status) << result.errors;
    const std::string list = ReadFile(tree_.path() / "VDXLIST.LOG");
    EXPECT_EQ(list.substr(0, std::strlen(c.startOfList)), c.startOfList);
    EXPECT_EQ(list.size() > 3, c.status == 0);
  }
}

TEST_F(UnattendedTest, UnwritableListFileEndsWithStatusOne) {
  EXPECT_EQ(Run({"/l=nodir\\out.txt"}).status, 1);
  EXPECT_FALSE(fs::exists(tree_.path() / "nodir"));
  // A wildcard is no file name: nothing named "*.LST" is made.
  EXPECT_EQ(Run({"/l=*.lst"}).status, 1);
  EXPECT_FALSE(fs::exists(tree_.path() / "*.LST"));
}

TEST_F(UnattendedTest, FailedWriteShowsTheNoticeAndEndsWithStatusOne) {
  const RunResult result = Run({"/l=out.txt"}, [](TestBackend& backend) {
    backend.failWrite = [](std::string_view) { return true; };
  });
  EXPECT_EQ(result.status, 1);
}

// A full disk half-way through the report leaves the part written: the last
// line says what is in the list file, never that there is none.
TEST_F(UnattendedTest, AFailedWriteSaysWhatWasLeftOfTheListFile) {
  const auto diskFull = [](TestBackend& backend) {
    backend.failWrite = [](std::string_view) { return true; };
  };
  struct Case {
    std::function<void(TestBackend&)> script;
    bool existing;
    std::string last;
  };
  const std::string notice = ": Error writing list file.  The list is incomplete.\n";
  const Case cases[] = {
      {diskFull, false, "vdx: an incomplete list file OUT.TXT was left" + notice},
      {[&](TestBackend& backend) {
         backend.Key(CharKey('a'));
         diskFull(backend);
       },
       true, "vdx: an incomplete list was appended to the list file OUT.TXT" + notice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    fs::remove(tree_.path() / "OUT.TXT");
    if (c.existing) tree_.File("OUT.TXT", "old report\r\n");
    const RunResult result = Run({"/l=out.txt"}, c.script);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.ends_with(c.last)) << result.errors;
    EXPECT_EQ(result.errors.find("no list file was written"), std::string::npos);
    EXPECT_TRUE(fs::exists(tree_.path() / "OUT.TXT"));
    if (c.existing) {
      EXPECT_EQ(ReadFile(tree_.path() / "OUT.TXT").substr(0, 12), "old report\r\n");
    }
  }
}

TEST_F(UnattendedTest, NoDuplicatesWritesNoListAndEndsWithZero) {
  const RunResult result = Run({"/f=only.*", "/l=out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(fs::exists(tree_.path() / "OUT.TXT"));
}

}  // namespace
// A script that maps its output drive beside the data and starts in it, but
// names no drives, scans the output drive alone: the run says so on standard
// error, also with --quiet; naming the drives silences it.
TEST(UnattendedDrivesTest, TheCurrentDriveAloneIsNamedWhenOthersAreMapped) {
  TempTree data;
  data.File("a/x.txt", "same");
  data.File("b/x.txt", "same");
  TempTree out;
  RunOptions options;
  options.args = {"--drive=C:" + data.path().string(), "--drive=D:" + out.path().string(),
                  "--quiet", "/m=alias", "/l=D:\\OUT.TXT"};
  options.workingDir = out.path();
  const RunResult alone = RunProgram(options);
  EXPECT_EQ(alone.status, 0) << alone.errors;
  EXPECT_NE(alone.errors.find("vdx: without /d= only the current drive D: is scanned; the drives "
                              "mapped are C: D: (/d= names those to scan)\n"),
            std::string::npos)
      << alone.errors;

  options.args.insert(options.args.end() - 1, "/d=cd");
  const RunResult named = RunProgram(options);
  EXPECT_EQ(named.status, 0) << named.errors;
  EXPECT_EQ(named.errors, "");
  EXPECT_EQ(named.output, "");
}

}  // namespace vdx::e2e
