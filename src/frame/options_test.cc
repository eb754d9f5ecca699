/*
 * Runs ParseOptions against a test backend and a temporary directory tree mapped as drives C and
 * D, then checks what it leaves behind: the key script, the drive flags, the scan settings and
 * RunState. These are globals, so SetUp clears them before each test, and Parse copies the script
 * out for comparison. The command lines here are all accepted ones, because a refusal ends the
 * process.
 */
#include "frame/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "catalog/drive_table.h"
#include "core/key_input.h"
#include "core/run_state.h"
#include "platform/dos/drives.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    dir_ = fs::temp_directory_path() /
           ("vdx-options-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "c");
    fs::create_directories(dir_ / "d");
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, (dir_ / "c").string()}, {3, (dir_ / "d").string()}}, error))
        << error;
    ClearKeyScript();
    DriveTable = DriveTableRecord{};
    RunState = RunStateRecord{};
    ScanSettings = ScanSettingsRecord{};
  }
  void TearDown() override {
    DosUnmapDrives();
    fs::remove_all(dir_);
  }

  // Takes the arguments by value because ParseOptions upper-cases them in place.
  std::vector<KeyCode> Parse(std::vector<std::string> args) {
    ParseOptions(args);
    return std::vector<KeyCode>(KeyScript.ScriptKeys, KeyScript.ScriptKeys + KeyScript.ScriptCount);
  }

  static std::vector<KeyCode> Keys(std::initializer_list<KeyCode> keys) { return keys; }

  TestBackend* backend_ = nullptr;
  fs::path dir_;
};

TEST_F(OptionsTest, NoArgumentsQueueNothingAndSelectTheStartDrive) {
  EXPECT_TRUE(Parse({}).empty());
  EXPECT_EQ(DriveTable.DriveFlags[2], kDrivePresent | kDriveSelected);
  EXPECT_EQ(ScanSettings.MaskText, "*.*");
  EXPECT_EQ(ScanSettings.Mode, kModeName);
}

TEST_F(OptionsTest, FirstOccurrenceOfEachOptionWins) {
  // A repeated option is skipped before its value is looked at, so the second /m=, whose value
  // would otherwise be a syntax error, has no effect.
  EXPECT_EQ(Parse({"/d=cd", "/d=e", "/m=alias", "/m=bogus", "/f=*.txt", "/f=???"}), Keys({kKeyF4}));
  EXPECT_EQ(DriveTable.DriveFlags[2] & kDriveSelected, kDriveSelected);
  EXPECT_EQ(DriveTable.DriveFlags[3] & kDriveSelected, kDriveSelected);
  EXPECT_EQ(DriveTable.DriveFlags[4], 0);
  EXPECT_EQ(ScanSettings.MaskText, "*.TXT");
}

// E is index 4: it gets the selected bit without the present bit, so the drive walk returns C (2)
// and then 0, the end.
TEST_F(OptionsTest, AbsentDrivesAreSelectedButNeverScanned) {
  Parse({"/d=ce"});
  EXPECT_EQ(DriveTable.DriveFlags[4], kDriveSelected);
  RewindDrives();
  EXPECT_EQ(NextSelectedDrive(), 2);
  EXPECT_EQ(NextSelectedDrive(), 0);
}

TEST_F(OptionsTest, ListFileScriptsTheWholeRun) {
  EXPECT_EQ(Parse({"/l=out.lst"}), Keys({kKeyF5, kKeyF9, 'O', 'U', 'T', '.', 'L', 'S', 'T',
                                         kKeyEnter, kKeyEsc, kKeyEsc, kKeyEsc}));
  EXPECT_EQ(RunState.UnattendedRun, 1);
}

TEST_F(OptionsTest, ExistingListFileAsksAppendOrWrite) {
  // The name is in capitals because ParseOptions upper-cases the argument before looking for the
  // file.
  std::ofstream(dir_ / "c" / "OUT.LST") << "old";
  backend_->screenOnTerminal = true;  // a person answers, and may miss a key
  backend_->Keys({0x1071 /* q: ignored */, 0x1E61 /* a */, 0x1177 /* w: left over */});
  // The answer, raised to a capital, sits between Enter and the Esc keys because the question is
  // asked after Enter is queued.
  EXPECT_EQ(Parse({"/m=alias", "/l=out.lst"}),
            Keys({kKeyF4, kKeyF5, kKeyF9, 'O', 'U', 'T', '.', 'L', 'S', 'T', kKeyEnter, 'A',
                  kKeyEsc, kKeyEsc, kKeyEsc}));
  EXPECT_EQ(backend_->Stdout(),
            "OUT.LST already exists.\nEnter 'A' or 'W' to append to or write over the file. \n");
  EXPECT_EQ(backend_->KeysLeft(), 1u);
}

TEST_F(OptionsTest, EmptyListNameQueuesOnlyEnter) {
  EXPECT_EQ(Parse({"/l="}), Keys({kKeyF5, kKeyF9, kKeyEnter, kKeyEsc, kKeyEsc, kKeyEsc}));
}

TEST_F(OptionsTest, DriveListSkipsOtherCharacters) {
  Parse({});
  // There is no letter here, so the old selection stays; the D below first clears it and then
  // selects D alone.
  SelectDrivesFromList("1,2");
  EXPECT_EQ(DriveTable.DriveFlags[2] & kDriveSelected, kDriveSelected);
  SelectDrivesFromList("-D-");
  EXPECT_EQ(DriveTable.DriveFlags[2] & kDriveSelected, 0);
  EXPECT_EQ(DriveTable.DriveFlags[3] & kDriveSelected, kDriveSelected);
}

}  // namespace
}  // namespace vdx
