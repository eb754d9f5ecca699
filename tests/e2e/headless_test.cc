// The real binary without a terminal: standard input and output are files or
// pipes, as from a script or cron.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("x/COPY.TXT", "1");
    tree_.File("y/copy.txt", "22");
  }
  // Runs `input | vdx [--quiet] --drive=C:TREE args` with standard output
  // and standard error to the file "log", or to "out" and "err" when
  // `apart`; the status.
  int Run(const std::string& input, const std::string& args, bool quiet = true,
          bool apart = false) {
    // A run that waits for ever is ended, so that it fails instead of hanging.
    const std::string command = "cd '" + out_.path().string() + "' && " + input +
                                " | timeout -s KILL 60 " + VDX_BINARY + (quiet ? " --quiet" : "") +
                                " --drive=C:'" + tree_.path().string() + "' " + args + " > '" +
                                (out_.path() / (apart ? "out" : "log")).string() + "' " +
                                (apart ? "2> '" + (out_.path() / "err").string() + "'" : "2>&1");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempTree tree_;
  TempTree out_;
};

TEST_F(HeadlessTest, UnattendedRunWritesTheListAndExits) {
  EXPECT_EQ(Run("cat /dev/null", "/d=c /l=out.txt"), 0);
  const std::string report = ReadFile(tree_.path() / "OUT.TXT");
  EXPECT_NE(report.find("C:\\X\\COPY.TXT "), std::string::npos) << report;
  EXPECT_NE(report.find("C:\\Y\\COPY.TXT "), std::string::npos);

  // The existing file: W from the pipe writes over it.
  std::ofstream(tree_.path() / "OUT.TXT", std::ios::app) << "tail";
  EXPECT_EQ(Run("echo W", "/l=out.txt"), 0);
  EXPECT_EQ(ReadFile(tree_.path() / "OUT.TXT").find("tail"), std::string::npos);
  EXPECT_NE(ReadFile(out_.path() / "log").find("OUT.TXT already exists."), std::string::npos);
}

// The unattended runs of the README, each twice in a row: the second answers
// the question about the first one's list.
TEST_F(HeadlessTest, ReadmeExamplesWorkRunAfterRun) {
  const std::string cases[] = {"/d=c /m=name '/f=*.txt' /l=dups.txt", "/l=dups.txt",
                               "/l=duplicates.text"};
  const std::string files[] = {"DUPS.TXT", "DUPS.TXT", "DUPLICAT.TEX"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i]);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Run("echo W", cases[i]), 0) << ReadFile(out_.path() / "log");
      const std::string report = ReadFile(tree_.path() / files[i]);
      EXPECT_NE(report.find("C:\\X\\COPY.TXT "), std::string::npos) << report;
      EXPECT_EQ(report.find("\x0C"), std::string::npos);  // written over, not appended to
    }
    EXPECT_NE(ReadFile(out_.path() / "log").find(" already exists."), std::string::npos);
    std::filesystem::remove(tree_.path() / files[i]);
  }
}

// The default list name is not checked on the command line, so the question
// about an existing VDXLIST.LOG comes from the dialog, after the scan: the W
// in the pipe must still be there to answer it, however the scan went.
TEST_F(HeadlessTest, APipedAnswerOutlivesTheScan) {
  for (int i = 0; i < 200; ++i) tree_.File("many/F" + std::to_string(i) + ".TXT", "x");
  for (int run = 0; run < 5; ++run) {
    tree_.File("VDXLIST.LOG", "old");
    EXPECT_EQ(Run("echo W", "/l="), 0) << ReadFile(out_.path() / "log");
    EXPECT_NE(ReadFile(tree_.path() / "VDXLIST.LOG").find("C:\\X\\COPY.TXT "), std::string::npos);
  }
}

// The answer ends what the pipe has to say: the run leaves once the list is
// written, neither reading on (an endless `yes`) nor taking the line's end as
// a key of its own (Enter is the statistics key of drive M:).
TEST_F(HeadlessTest, AfterThePipedAnswerTheRunLeaves) {
  for (const char* input : {"echo W", "yes W", "printf 'w\\r\\n'"}) {
    SCOPED_TRACE(input);
    tree_.File("VDXLIST.LOG", "old");
    EXPECT_EQ(Run(input, "/l="), 0) << ReadFile(out_.path() / "log");
    EXPECT_NE(ReadFile(tree_.path() / "VDXLIST.LOG").find("C:\\X\\COPY.TXT "), std::string::npos);
    EXPECT_EQ(ReadFile(out_.path() / "log").find("Disk not available"), std::string::npos)
        << ReadFile(out_.path() / "log");
  }
}

// SIGTERM and SIGHUP end a run with status 1 and a line that says so. The
// input stays open, so the program is still waiting at its command loop when
// the signal comes.
TEST_F(HeadlessTest, ATerminatingSignalEndsTheRunWithStatusOneAndSaysSo) {
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    const fs::path dir = out_.path();
    const std::string script = "cd '" + dir.string() +
                               "' && rm -f in log status && mkfifo in && { " + VDX_BINARY +
                               " --drive=C:'" + tree_.path().string() +
                               "' < in > log 2>&1 & pid=$!; exec 3> in; "
                               "until grep -q 'Select mode' log; do sleep 0.05; done; kill -" +
                               signal + " $pid; wait $pid; echo $? > status; }";
    std::ofstream(dir / "run.sh") << script << "\n";
    const std::string command = "timeout -s KILL 60 sh '" + (dir / "run.sh").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "status"), "1\n");
    EXPECT_NE(ReadFile(dir / "log").find(std::string("vdx: ended by SIG") + signal + "\n"),
              std::string::npos)
        << ReadFile(dir / "log");
  }
}

// An endless input of wrong answers (`yes`) ends the run at a question
// about an existing list file, on the command line or in the dialog, with
// status 1 and the file untouched, instead of reading it for ever.
TEST_F(HeadlessTest, AnInputThatDoesNotAnswerTheQuestionEndsTheRun) {
  for (const char* args : {"/l=old.txt", "/l="}) {
    SCOPED_TRACE(args);
    tree_.File("OLD.TXT", "old");
    tree_.File("VDXLIST.LOG", "old");
    EXPECT_EQ(Run("yes", args), 1);
    EXPECT_NE(ReadFile(out_.path() / "log").find("vdx: the input does not answer the question"),
              std::string::npos)
        << ReadFile(out_.path() / "log");
    EXPECT_EQ(ReadFile(tree_.path() / "OLD.TXT"), "old");
    EXPECT_EQ(ReadFile(tree_.path() / "VDXLIST.LOG"), "old");
  }
}

TEST_F(HeadlessTest, UnwritableListFileGivesStatusOne) {
  EXPECT_EQ(Run("cat /dev/null", "'/l=missing\\out.txt'"), 1);
}

// At the end of input every key read answers Esc; a wait that Esc does not
// answer ends the run with status 1 and a line on standard error.
TEST_F(HeadlessTest, AWaitThatEscDoesNotAnswerEndsTheRun) {
  // The default name, which the command line does not check: the dialog's
  // existing-file question takes only A, W or R.
  tree_.File("VDXLIST.LOG", "old");
  EXPECT_EQ(Run("cat /dev/null", "/l="), 1);
  const std::string log = ReadFile(out_.path() / "log");
  EXPECT_NE(log.find("vdx: input ended while the program was waiting for a key that Esc does not "
                     "answer\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(tree_.path() / "VDXLIST.LOG"), "old");
}

TEST_F(HeadlessTest, InteractiveRunEndsAtTheEndOfInput) {
  EXPECT_EQ(Run("cat /dev/null", "", false), 0);
  EXPECT_NE(ReadFile(out_.path() / "log").find("Timing system..."), std::string::npos);
  EXPECT_NE(ReadFile(out_.path() / "log").find("vdx: Select mode and drives to begin\n"),
            std::string::npos);
}

// A quiet run that succeeds writes nothing at all, whatever it found; the
// question about an existing list file is still asked.
TEST_F(HeadlessTest, AQuietRunThatSucceedsWritesNothing) {
  for (const char* args :
       {"/d=c /l=out.txt", "/d=c /m=alias /l=out2.txt", "'/f=none.*' /l=out3.txt", "/d=c"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run("cat /dev/null", args, true, true), 0);
    EXPECT_EQ(ReadFile(out_.path() / "out"), "");
    EXPECT_EQ(ReadFile(out_.path() / "err"), "");
  }
  EXPECT_NE(ReadFile(tree_.path() / "OUT.TXT").find("C:\\X\\COPY.TXT "), std::string::npos);
  EXPECT_EQ(Run("echo W", "/l=out.txt", true, true), 0);
  EXPECT_EQ(ReadFile(out_.path() / "out"),
            "OUT.TXT already exists.\nEnter 'A' or 'W' to append to or write over the file. \n");
  EXPECT_EQ(ReadFile(out_.path() / "err"), "");
}

// A quiet run that fails still says why, on standard error.
TEST_F(HeadlessTest, AQuietRunThatFailsSaysWhy) {
  EXPECT_EQ(Run("cat /dev/null", "/d=q /l=out.txt", true, true), 1);
  const std::string err = ReadFile(out_.path() / "err");
  EXPECT_NE(err.find("vdx: A disk drive must be selected to begin processing\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("vdx: no list file was written: A disk drive must be selected"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("Building file list"), std::string::npos) << err;
  EXPECT_EQ(Run("cat /dev/null", "'/l=missing\\out.txt'", true, true), 1);
  EXPECT_NE(ReadFile(out_.path() / "err").find("vdx: no list file was written"), std::string::npos);
}

// Without --quiet the stages of the run are written, each line once however
// often the screen shows it.
TEST_F(HeadlessTest, WithoutQuietEachStageIsWrittenOnce) {
  for (const char* args : {"/d=c /l=out.txt", "'/f=none.*' /l=out3.txt"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run("cat /dev/null", args, false, true), 0);
    const std::string err = ReadFile(out_.path() / "err");
    EXPECT_NE(err.find("vdx: Building file list.  Please wait...\n"), std::string::npos) << err;
    std::istringstream lines(err);
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(seen.insert(line).second) << "written twice: " << line;
    }
    EXPECT_NE(ReadFile(out_.path() / "out").find("Timing system..."), std::string::npos);
  }
  EXPECT_NE(ReadFile(out_.path() / "err").find("vdx: No duplicate files in list."),
            std::string::npos);
}

// Keys from a pipe never delete a file: whatever the bytes (the terminal's
// sequences for F5 and F8, tags, answers), a run without a terminal cannot
// reach a deletion, neither interactive nor unattended.
TEST_F(HeadlessTest, APipeNeverDeletesAFile) {
  const std::string keys = "printf '\\033[15~tT\\033[19~yY\\033OS\\000\\102yYnyY\\r\\033[19~y'";
  for (const char* args : {"/d=c", "/d=c /l=out.txt", "/d=c /m=alias /l=out.txt"}) {
    Run(keys, args);
    EXPECT_TRUE(fs::exists(tree_.path() / "x/COPY.TXT")) << args;
    EXPECT_TRUE(fs::exists(tree_.path() / "y/copy.txt")) << args;
  }
}

// An unattended NAME run finds its files without looking at them and looks
// only at those whose names repeat; a run that writes a JSON file looks at
// every file during the scan. Both list the same files with the same facts:
// sizes, times before 1980 and past it, a read-only file, a hidden one; and
// neither lists a link or a FIFO of a repeated name.
TEST_F(HeadlessTest, ALateLookListsWhatALookDuringTheScanLists) {
  const std::pair<const char*, time_t> files[] = {
      {"a/same.txt", 1'000'000'000},     {"b/Same.TXT", 300'000'000},
      {"c/d/e/same.txt", 1'700'000'001}, {"a/.hidden", 1'100'000'000},
      {"b/.hidden", 1'100'000'001},      {"c/only.one", 1'200'000'000}};
  std::string contents;
  for (const auto& [name, mtime] : files) {
    contents += 'x';
    const fs::path path = tree_.File(name, contents);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  fs::permissions(tree_.path() / "b/Same.TXT", fs::perms::owner_read | fs::perms::group_read);
  tree_.Dir("ln");
  tree_.Dir("fifo");
  fs::create_symlink(tree_.path() / "a/same.txt", tree_.path() / "ln/same.txt");
  ASSERT_EQ(mkfifo((tree_.path() / "fifo/same.txt").c_str(), 0600), 0);
  // Leaving the files for later is for machines of one or two cores: the
  // runs are held to one.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  struct Restore {
    cpu_set_t mask;
    ~Restore() { sched_setaffinity(0, sizeof mask, &mask); }
  } restore{allowed};
  auto body = [](const std::string& report) {
    return report.substr(report.find("Duplicates found"));
  };
  ASSERT_EQ(Run("cat /dev/null", "/d=c /l=late.txt", false, true), 0);
  const std::string late = ReadFile(tree_.path() / "LATE.TXT");
  const std::string lateSummary = ReadFile(out_.path() / "err");
  // The second run scans the same files.
  fs::remove(tree_.path() / "LATE.TXT");
  ASSERT_EQ(Run("cat /dev/null", "/d=c /l=looked.txt --json=" + (out_.path() / "x.json").string(),
                false, true),
            0);
  const std::string looked = ReadFile(tree_.path() / "LOOKED.TXT");
  EXPECT_EQ(body(late), body(looked));
  EXPECT_NE(late.find("C:\\C\\D\\E\\SAME.TXT "), std::string::npos) << late;
  EXPECT_EQ(late.find("C:\\LN\\"), std::string::npos) << late;
  EXPECT_EQ(late.find("C:\\FIFO\\"), std::string::npos) << late;
  EXPECT_EQ(late.find("ONLY.ONE"), std::string::npos) << late;
  // The last line counts every file scanned, looked at or not.
  EXPECT_NE(lateSummary.find(", 8 files, 3 groups, 7 files listed\n"), std::string::npos)
      << lateSummary;
  EXPECT_NE(ReadFile(out_.path() / "err").find(", 8 files, 3 groups, 7 files listed\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vdx::e2e
