// Type-ahead in a real terminal: keys that arrive together while the program
// waits are all handled; keys typed while a long command runs are dropped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// The entry under the bar, by the directory the status panel shows.
std::string PathShown(const std::string& pane) { return Line(pane, 1).substr(0, 40); }

TEST(TypeAheadTmuxTest, KeysSentInOneBurstAreAllHandled) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  // Listed newest first: D5 on the first row, D0 on the last.
  for (int i = 0; i < 6; ++i) tree.File("d" + std::to_string(i) + "/SAME.TXT", "x");
  Tmux tmux(tree.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Press("F5", "Path       : C:\\D5\\");
  tmux.WaitIdle();
  tmux.Key("Down Down Down Down");  // one write to the terminal
  tmux.WaitFor("Path       : C:\\D1\\");
  tmux.WaitIdle();
  tmux.Key("t Down");
  const std::string pane = tmux.WaitFor("Path       : C:\\D0\\");
  EXPECT_NE(Line(pane, 12).find("«"), std::string::npos) << pane;  // D1 tagged
  tmux.Press("Escape", "EXIT=0");
}

// A byte-by-byte comparison of two large files (sparse: they take no disk)
// is the long command. The program is stopped in the middle of it, so that
// the keys are certain to arrive while it runs.
TEST(TypeAheadTmuxTest, KeysTypedDuringALongCommandAreDropped) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  constexpr std::uintmax_t kSize = 1ull << 30;
  for (const char* dir : {"a", "b"})
    fs::resize_file(tree.File(std::string(dir) + "/BIG.DAT"), kSize);
  tree.File("c/SAME.TXT", "x");
  tree.File("d/SAME.TXT", "x");
  Tmux tmux(tree.path(), "--quiet");
  tmux.WaitFor("Select mode and drives to begin");
  const std::string first = PathShown(tmux.Press("F5", "BIG.DAT"));
  tmux.Send("F6");  // mark the first entry
  const std::string second = PathShown(tmux.Press("Down", "Path       : C:\\"));
  ASSERT_NE(first, second);

  tmux.WaitIdle();
  const std::uint64_t before = tmux.BytesRead();
  tmux.Key("F7");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tmux.BytesRead() < before + (1u << 20) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const pid_t pid = tmux.ProgramPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const std::uint64_t read = tmux.BytesRead() - before;
  tmux.Key("Down Down Down");
  tmux.Capture();  // one more round with the tmux server: the keys are written
  // Continued before any check can end the test: a stopped program would
  // outlive it.
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_GT(read, 1u << 20) << "the comparison never began";
  // Half the reading (a good part of a second) is still to come.
  ASSERT_LT(read, kSize) << "the comparison was too far on before the keys could be typed";
  tmux.WaitFor("File contents are identical");
  // The Downs are gone: Up goes from the second entry to the first, not from
  // the last to the third.
  const std::string pane = tmux.Press("Up", first);
  EXPECT_EQ(PathShown(pane), first) << pane;
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
