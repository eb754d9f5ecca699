// The run sequence's exits and refusals: no drive to scan, a drive that
// cannot be logged, too little memory for the first pool block.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// Runs the whole program with scripted keys and checks the screen, exit status and output when it
// has no drive to scan, cannot log one, lacks memory or gets bad options. Keys and checks queue in
// order, and a check runs when the program asks for its next key, so it sees the screen left by
// the keys before it. Each script must queue enough keys to dismiss its notices and leave the
// program.
class RunSequenceTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args, std::function<void(TestBackend&)> script) {
    return RunProgram(OnDriveC(tree_.path(), std::move(args), std::move(script)));
  }
  TempTree tree_;
};

TEST_F(RunSequenceTest, BeginningWithoutASelectedDriveIsRefused) {
  // The fixture supplies only drive C, so choosing Q leaves F5 with nothing to scan.
  const RunResult result = Run({"/d=q"}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(12, 11, 58), "    A disk drive must be selected to begin processing     ");
      EXPECT_EQ(Row(15, 9, 29), "╚[ Hit any key to continue ]═");
      EXPECT_EQ(Attrs(12, 15, 1), "0C");
      EXPECT_EQ(Attrs(9, 10, 1), "4F");
    });
    backend.Key(kF9);  // dismisses the notice
    backend.Then([] {
      // The notice is gone and the main screen is back beneath it.
      EXPECT_EQ(Row(12, 1, 26), " F3 - Select scan mask    ");
    });
    backend.Key(kEsc);
  });
  EXPECT_EQ(result.status, 0);
}

TEST_F(RunSequenceTest, StatisticsOfADriveThatCannotBeLogged) {
  const RunResult result = Run({}, [](TestBackend& backend) {
    backend.Key(0x2004);  // Ctrl+D: no drive D here
    backend.Then([] {
      // The 37-character message is centred in 78 columns: 41 blanks remain, 20 on the left and
      // the odd one on the right.
      EXPECT_EQ(Row(6, 1, 78), std::string(20, ' ') + "Disk not available, unable to proceed" +
                                   std::string(21, ' '));
      EXPECT_NE(Row(12).find("Can't log to drive."), std::string::npos);
      EXPECT_EQ(Row(2, 68, 1), "C");
    });
    backend.Key(kEsc);  // the notice
    // The failed switch must leave C as the shown drive after the notice closes too, not just
    // while it is up.
    backend.Then([] { EXPECT_EQ(Row(2, 68, 1), "C"); });
    backend.Key(kEsc);
  });
  EXPECT_EQ(result.status, 0);
}

TEST_F(RunSequenceTest, NoMemoryForTheFirstPoolBlock) {
  const RunResult result = Run({"--memory=1000"}, [](TestBackend& backend) {
    backend.Then([] {
      EXPECT_NE(Row(12).find("Memory allocation failure.  Program aborted."), std::string::npos);
    });
    backend.Key(kEsc);
  });
  // Status 2 sets this failure apart from the option errors, which end with 1.
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Problem logging to current disk.\n"), std::string::npos);
}

TEST_F(RunSequenceTest, PlatformOptionErrors) {
  // These runs need no script, because a bad option ends the program before it waits for a key.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--drive=C:/no/such/dir"}, {"--memory=lots"}}) {
    RunOptions options;
    options.args = args;
    EXPECT_EQ(RunProgram(options).status, 1) << args[0];
  }
}

TEST_F(RunSequenceTest, HelpAndVersion) {
  RunOptions options;
  options.args = {"--help"};
  RunResult result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Usage: VDX [options]"), std::string::npos);
  EXPECT_NE(result.output.find("--drive"), std::string::npos);
  options.args = {"--version"};
  result = RunProgram(options);
  EXPECT_EQ(result.status, 0);
  // Comparing the first 11 characters requires the banner to open the output, with nothing printed
  // ahead of it.
  EXPECT_EQ(result.output.substr(0, 11), " VDX v1.51 ");
}

TEST(RunSequenceDrivesTest, AVanishedDriveIsSkippedWithItsMessages) {
  TempTree c;
  TempTree d;
  c.File("A/SAME.TXT", "1");
  c.File("B/SAME.TXT", "2");
  RunOptions options;
  options.args = {"--drive=C:" + c.path().string(), "--drive=D:" + d.path().string(), "/d=cd"};
  options.workingDir = c.path();
  const std::filesystem::path gone = d.path();
  options.script = [gone](TestBackend& backend) {
    // The directory is removed only once the program is running. Were it missing at the start, the
    // --drive option itself would be refused with status 1 and no scan would be reached.
    backend.Then([gone] { std::filesystem::remove_all(gone); });
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_NE(Row(12).find("Can't log to drive."), std::string::npos);
      EXPECT_NE(Row(6).find("Disk not available, unable to proceed"), std::string::npos);
    });
    backend.Key(kEsc);  // the notice
    backend.Then([] {
      // Both counts come from drive C alone, which shows that losing D does not stop the scan. The
      // two SAME.TXT files differ in content ("1" and "2") yet count as duplicates, as they match
      // by name.
      EXPECT_EQ(Row(3, 1, 20), "Files      :      2 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      2 ");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
