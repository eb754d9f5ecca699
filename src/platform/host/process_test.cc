/*
 * Runs whole argument lists through PlatformInit and checks the result, the arguments left over,
 * the message and the settings read back, then ends child processes to check the exit routines.
 * The option tests share a fixture with a small directory tree and an installed test backend.
 * PlatformInit changes state of the whole process, so tests that map drives in a loop unmap them
 * after each case, and the teardown returns to the defaults. The exit tests do their work inside
 * the child, whose status and standard error are the evidence.
 */
#include "platform/host/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/bios.h"
#include "platform/host/drives.h"
#include "platform/host/memory.h"
#include "platform/host/scan_filters.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

// Gives each test real directories to map, because PlatformInit checks drive and trash directories
// against the file system.
class PlatformOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a backend installed, PlatformInit does not ask whether it runs on a terminal, so the
    // tests behave alike at a prompt and in a script.
    TestBackend::Install();
    // The test's name is part of the path, which keeps the trees of different tests apart.
    root_ = fs::temp_directory_path() /
            ("vdx-options-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "d");
    // A directory inside c, for the case where one drive would lie within another.
    fs::create_directories(root_ / "c" / "inner");
    std::ofstream(root_ / "file.txt") << "not a directory";
  }
  void TearDown() override {
    DosUnmapDrives();
    // PlatformInit without --memory leaves the limit alone, so it has to be reset here.
    MemSetLimit(0);
    std::string ignored;
    std::vector<std::string> none;
    PlatformInit(none, ignored);  // back to the defaults: no --mono, no --quiet
    // Needed a second time because the start just above maps drives again, even with no arguments.
    DosUnmapDrives();
    fs::remove_all(root_);
  }

  // "@c" in an argument stands for the temporary directory c, and so on.
  std::string Expand(std::string arg) const {
    // At most one placeholder is replaced in an argument: "--drive=C:@c" becomes "--drive=C:"
    // followed by the full path of c. An argument without one comes back unchanged.
    for (const char* name : {"c/inner", "c", "d", "file.txt", "missing"}) {
      const std::string token = std::string("@") + name;
      const std::size_t at = arg.find(token);
      if (at != std::string::npos) {
        arg.replace(at, token.size(), (root_ / name).string());
        break;
      }
    }
    return arg;
  }
  std::vector<std::string> Expand(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (const std::string& arg : args) out.push_back(Expand(arg));
    return out;
  }

  fs::path root_;
};

TEST_F(PlatformOptionsTest, PlatformOptionsAreTakenOutInOrder) {
  struct Case {
    std::vector<std::string> args;
    PlatformStart result;
    std::vector<std::string> rest;  // for kRun
  };
  // Covers both spellings of --drive, lower-case letters, and the single-dash "-x", which is not
  // the platform's. An unknown option after --help goes unnoticed, because the parse has already
  // ended.
  const Case cases[] = {
      {{}, PlatformStart::kRun, {}},
      {{"/m=alias", "/l=dups.txt"}, PlatformStart::kRun, {"/m=alias", "/l=dups.txt"}},
      {{"/d=c", "--mono", "/m=alias", "--quiet"}, PlatformStart::kRun, {"/d=c", "/m=alias"}},
      {{"--drive=C:@c", "/d=c"}, PlatformStart::kRun, {"/d=c"}},
      {{"--drive", "d:@d", "/d=d"}, PlatformStart::kRun, {"/d=d"}},
      {{"--drive=C:@c", "--drive=D:@d"}, PlatformStart::kRun, {}},
      // The later C: replaces the earlier one, which would clash with D:.
      {{"--drive=C:@c", "--drive=c:@d", "--drive=D:@c"}, PlatformStart::kRun, {}},
      {{"--memory=50000000", "-x"}, PlatformStart::kRun, {"-x"}},
      {{"--help"}, PlatformStart::kHelp, {}},
      {{"/d=c", "--version"}, PlatformStart::kVersion, {}},
      {{"--help", "--no-such-option"}, PlatformStart::kHelp, {}},
      {{"--host-list=dups.txt", "/l=x", "--json=out/dups.json"}, PlatformStart::kRun, {"/l=x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Expand(c.args);
    SCOPED_TRACE(::testing::PrintToString(args));
    std::string message;
    EXPECT_EQ(PlatformInit(args, message), c.result) << message;
    // After --help or --version the arguments are left as they were, so there is no remainder to
    // compare.
    if (c.result == PlatformStart::kRun) {
      EXPECT_EQ(args, Expand(c.rest));
      EXPECT_EQ(message, "");
    }
    // The next case must not meet the drives of this one.
    DosUnmapDrives();
  }
}

TEST_F(PlatformOptionsTest, MistakesAreErrorsThatSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string inMessage;
  };
  // Most of these fail in the parse. The missing directory, the plain file and the nested drive
  // get through it and are refused when the drives are mapped. In "--drive --mono" the second
  // argument is taken as the drive's value, and the longest --memory number does not fit in 64
  // bits.
  const Case cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"/d=c", "--Mono"}, "--Mono"},
      {{"--"}, "--"},
      {{"--no-such-option", "--help"}, "--no-such-option"},
      {{"--drive=A:@c"}, "A:"},
      {{"--drive=b:@c"}, "B:"},
      {{"--drive"}, "--drive"},
      {{"--drive=C"}, "--drive"},
      {{"--drive=C:"}, "--drive"},
      {{"--drive=1:@c"}, "--drive"},
      {{"--drive=CD:@c"}, "--drive"},
      {{"--drive", "--mono"}, "--drive"},
      {{"--drive=C:@missing"}, "no such directory"},
      {{"--drive=C:@file.txt"}, "not a directory"},
      {{"--drive=C:@c", "--drive=D:@c/inner"}, "D:"},
      {{"--memory"}, "--memory"},
      {{"--memory="}, "--memory"},
      {{"--memory=0"}, "--memory"},
      {{"--memory=-5"}, "--memory"},
      {{"--memory=12k"}, "--memory"},
      {{"--memory=99999999999999999999999"}, "--memory"},
      {{"--mono=yes"}, "--mono"},
      {{"--quiet=1"}, "--quiet"},
      {{"--host-list"}, "--host-list"},
      {{"--host-list="}, "--host-list"},
      {{"--json", "dups.json"}, "--json"},
      {{"--json="}, "--json"},
      {{"--host-list=same", "--json=same"}, "same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Expand(c.args);
    SCOPED_TRACE(::testing::PrintToString(args));
    std::string message;
    EXPECT_EQ(PlatformInit(args, message), PlatformStart::kError);
    // Looks for a fragment only, so the rest of the wording can change without breaking the test.
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    DosUnmapDrives();
  }
}

TEST_F(PlatformOptionsTest, CleanUpOptionMistakesAreErrors) {
  // The last three show the checks between options: --act alone lacks its --keep, while --keep
  // alone is fine and it is --dry-run that lacks its --act. The rule name "first" is not examined
  // at this stage.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--trash"}, "--trash needs"},
      {{"--trash="}, "--trash needs"},
      {{"--trash=@missing"}, "existing directory"},
      {{"--trash=@file.txt"}, "existing directory"},
      {{"--link=soft"}, "--link takes hard or reflink"},
      {{"--link"}, "--link needs"},
      {{"--keep="}, "--keep needs"},
      {{"--act=move", "--keep=first"}, "--act takes"},
      {{"--act=delete"}, "--act needs --keep"},
      {{"--dry-run=yes"}, "--dry-run takes no value"},
      {{"--keep=first", "--dry-run"}, "--dry-run needs --act"},
  };
  // No unmapping is needed in this loop, since each case fails before any drive is mapped.
  for (const auto& [given, inMessage] : cases) {
    std::vector<std::string> args = Expand(given);
    SCOPED_TRACE(::testing::PrintToString(args));
    std::string message;
    EXPECT_EQ(PlatformInit(args, message), PlatformStart::kError);
    EXPECT_NE(message.find(inMessage), std::string::npos) << message;
  }
}

TEST_F(PlatformOptionsTest, CleanUpOptionsAreKeptUntilTheNextStart) {
  std::vector<std::string> args =
      Expand({"--trash=@c/inner", "--link=reflink", "--keep=newest,first", "--act=link",
              "--dry-run", "/l=x"});
  std::string message;
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_EQ(args, std::vector<std::string>{"/l=x"});
  const CleanUpOptions& options = PlatformCleanUp();
  // Compared with the canonical path because --trash is stored with its links resolved, and the
  // temporary directory may itself be reached through one.
  EXPECT_EQ(options.trashDir, fs::canonical(root_ / "c/inner").string());
  EXPECT_TRUE(options.reflink);
  // The rules come back as one string, commas included; splitting them is left to the program.
  EXPECT_EQ(options.keepRules, "newest,first");
  EXPECT_EQ(options.action, "link");
  EXPECT_TRUE(options.dryRun);
  // An empty second start must bring the defaults back, so the settings above cannot leak into a
  // later run.
  args.clear();
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_TRUE(PlatformCleanUp().trashDir.empty());
  EXPECT_FALSE(PlatformCleanUp().dryRun);
}

TEST_F(PlatformOptionsTest, MonoAndMemoryTakeEffect) {
  std::vector<std::string> args = {"--mono", "--memory=1000000"};
  std::string message;
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_TRUE(PlatformMonochrome());
  // Twice the limit of 1000000 bytes, so the request must fail whatever else has been allocated.
  void* tooBig = MemAlloc(2000000);
  EXPECT_EQ(tooBig, nullptr);
  // Passed on even though null is expected, so that a block wrongly handed out is given back.
  MemFree(tooBig);

  args = {};
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  // Without --mono the answer comes from the backend, so this also relies on the test backend not
  // reporting few colours.
  EXPECT_FALSE(PlatformMonochrome());
}

TEST_F(PlatformOptionsTest, HostOutputFilesAreKeptAsGivenUntilTheNextStart) {
  // A blank inside a name and a relative path both survive, because these values are stored
  // without being resolved, unlike that of --trash.
  std::vector<std::string> args = {"--json=a b.json", "--host-list=../x/list.txt"};
  std::string message;
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_EQ(PlatformJsonPath(), "a b.json");
  EXPECT_EQ(PlatformHostListPath(), "../x/list.txt");
  args = {};
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_EQ(PlatformJsonPath(), "");
  EXPECT_EQ(PlatformHostListPath(), "");
}

TEST_F(PlatformOptionsTest, ScanFiltersAreKeptUntilTheNextStart) {
  std::vector<std::string> args = {"--min-size=1K", "/d=c",       "--exclude=*/.git",
                                   "--exclude",     "--no-empty", "--max-size=2M"};
  std::string message;
  // "--exclude" without "=" takes no next argument: it is refused.
  EXPECT_EQ(PlatformInit(args, message), PlatformStart::kError);
  EXPECT_NE(message.find("--exclude needs a pattern"), std::string::npos) << message;
  // Here every filter has its value. The program's own "/d=c" stands among them to show that it
  // alone is left over.
  args = {"--min-size=1K",   "/d=c",       "--exclude=*/.git",
          "--exclude=*.tmp", "--no-empty", "--max-size=2M"};
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_EQ(args, std::vector<std::string>{"/d=c"});
  const ScanFilters& filters = PlatformScanFilters();
  // The suffixes multiply by powers of 1024: 1K is 1024 and 2M is 2097152, which is 2u << 20.
  EXPECT_EQ(filters.minSize, 1024u);
  EXPECT_EQ(filters.maxSize, 2u << 20);
  EXPECT_TRUE(filters.noEmpty);
  // Repeated --exclude options add up in the order given, where a repeated --keep or --json
  // replaces the earlier value.
  EXPECT_EQ(filters.excludes, (std::vector<std::string>{"*/.git", "*.tmp"}));
  // Each size is valid alone; only the comparison after the parse, 2048 against 1024, refuses the
  // pair.
  args = {"--min-size=2K", "--max-size=1K"};
  EXPECT_EQ(PlatformInit(args, message), PlatformStart::kError);
  EXPECT_NE(message.find("--min-size is larger than --max-size"), std::string::npos) << message;
  args = {};
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  EXPECT_EQ(PlatformScanFilters().minSize, 0u);
  // With no --max-size the upper bound is the largest 64-bit value, so a --min-size given alone
  // can never exceed it.
  EXPECT_EQ(PlatformScanFilters().maxSize, UINT64_MAX);
  EXPECT_FALSE(PlatformScanFilters().noEmpty);
  EXPECT_TRUE(PlatformScanFilters().excludes.empty());
}

TEST_F(PlatformOptionsTest, TheTestBackendStaysInstalled) {
  // Comparing the pointers shows that PlatformInit kept the very same object and did not put a new
  // backend in its place.
  TestBackend* installed = TestBackend::Active();
  std::vector<std::string> args;
  std::string message;
  ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun);
  EXPECT_EQ(TestBackend::Active(), installed);
}

// Needs no fixture, since the help text depends on no option and no backend. An option added to
// the parser should be added to this list too.
TEST(PlatformHelpTest, NamesEveryOption) {
  const std::string help = PlatformHelpText();
  for (const char* option :
       {"--drive=X:DIR", "--mono", "--quiet", "--memory=BYTES", "--host-list=FILE", "--json=FILE",
        "--min-size=BYTES", "--max-size=BYTES", "--exclude=PATTERN", "--no-empty", "--keep=RULE",
        "--act=delete", "--dry-run", "--link=reflink", "--trash=DIR", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.back(), '\n');
}

// ---- Exit routines ----------------------------------------------------------
// Each test ends a child process; the routines say they ran on stderr.

void SayA() { std::fputs("A", stderr); }
void SayB() { std::fputs("B", stderr); }
void SayC() { std::fputs("C", stderr); }

// The pattern is anchored at both ends, so it also shows that each routine ran once and that
// nothing else was written. Status 3 adds no line of its own because no exit reason was set. The
// backend is set inside the child, which leaves the parent's alone.
TEST(ExitRoutinesDeathTest, RunOnceInReverseOrderBeforeTheExit) {
  EXPECT_EXIT(
      {
        SetActiveBackend(MakeHeadlessBackend());
        AtProgramExit(SayA);
        AtProgramExit(SayB);
        AtProgramExit(SayC);
        ProgramExit(3);
      },
      ::testing::ExitedWithCode(3), "^CBA$");
}

// PlatformInit is called here because it registers the atexit hook; without it std::exit would not
// run the routines.
TEST(ExitRoutinesDeathTest, RunWhenTheProgramEndsWithoutProgramExit) {
  EXPECT_EXIT(
      {
        TestBackend::Install();
        std::vector<std::string> args;
        std::string message;
        PlatformInit(args, message);
        AtProgramExit(SayA);
        AtProgramExit(SayB);
        std::exit(4);
      },
      ::testing::ExitedWithCode(4), "^BA$");
}

// "A" ahead of "status 2" shows the order inside ProgramExit: the exit routines have finished
// before the backend is told to exit.
TEST(ExitRoutinesDeathTest, TheTestBackendSeesTheStatus) {
  EXPECT_EXIT(
      {
        TestBackend& backend = TestBackend::Install();
        backend.onExit = [](int status) { std::fprintf(stderr, "status %d", status); };
        AtProgramExit(SayA);
        ProgramExit(2);
      },
      ::testing::ExitedWithCode(2), "^Astatus 2$");
}

}  // namespace
}  // namespace vdx
