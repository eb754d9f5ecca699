/*
 * Runs the program in a detached tmux server of its own and drives it from outside: keys go in
 * with send-keys and the screen comes back as text from capture-pane. The constructor has a shell
 * write its process id to a file and then become the program, which lets the waits follow that
 * process through /proc. Each tmux action goes through Run to Shell. Press and Send let the
 * program fall asleep before the key goes out. WaitFor, WaitGone and WaitIdle poll, and when time
 * runs out they record a test failure and return, so the test carries on.
 */
#include "tests/e2e/tmux_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdx::e2e {

namespace {

constexpr int kWaitSteps = 600;  // of 50 ms: 30 s
constexpr auto kStep = std::chrono::milliseconds(50);

// What /proc says of the program's main thread: its state letter and how many
// times it has gone to sleep of its own accord. A thread that sleeps with an
// unchanged count between two looks slept all the time in between.
struct ThreadState {
  char state = 0;  // 0: no such process
  long sleeps = -1;
  bool operator==(const ThreadState&) const = default;
};

// A process that is gone has no status file: the stream fails to open, the loop never runs and the
// state stays 0.
ThreadState StateOf(int pid) {
  ThreadState result;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("State:", 0) == 0 && line.size() > 7) {
      result.state = line[line.find_first_not_of(" \t", 6)];
    } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      result.sleeps = std::stol(line.substr(24));
    }
  }
  return result;
}

}  // namespace

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  pclose(pipe);
  return output;
}

// Closes the quotes around each single quote: a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::u32string Cells(const std::string& line) {
  std::u32string cells;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte: for E2 94 82 the length is 3, the mask 0x0F and the
    // start 2, and the two following bytes bring it to U+2502. A sequence cut off at the end of
    // the line gives a partial value but is never read past the end.
    char32_t ch = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < line.size(); ++k) ch = (ch << 6) | (line[i + k] & 0x3F);
    cells += ch;
    i += length;
  }
  return cells;
}

std::string Line(const std::string& pane, int row) {
  std::istringstream in(pane);
  std::string line;
  for (int i = 0; i <= row; ++i) {
    if (!std::getline(in, line)) return "";
  }
  return line;
}

bool Tmux::Available() { return !Shell("command -v tmux").empty(); }

Tmux::Tmux(const std::filesystem::path& dir, const std::string& arguments,
           const std::string& environment, int rows, int cols) {
  // The process id keeps test processes running side by side apart, the counter the sessions
  // within one process.
  static int sessions = 0;
  const std::string name =
      "vdx-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  socket_ = name;
  pidFile_ = std::filesystem::path(::testing::TempDir()) / (name + ".pid");
  std::filesystem::remove(pidFile_);
  // exec keeps the process id of the shell, so the number written by echo $$ is the program's own.
  // The arguments are left unquoted for the shell to split into words.
  const std::string program = "echo $$ > " + Quote(pidFile_.string()) + " && exec " + VDX_BINARY +
                              (arguments.empty() ? "" : " " + arguments);
  // The program text is quoted here and the whole command again below, so $$ is expanded by the
  // inner shell and $? by the one in the pane. The sleep keeps the pane alive for reading the
  // status.
  const std::string command = "cd " + Quote(dir.string()) + " && env " + environment + " sh -c " +
                              Quote(program) + "; echo EXIT=$?; sleep 600";
  Run("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
      " -s vdx " + Quote(command));
}

Tmux::~Tmux() {
  Run("kill-server");
  std::filesystem::remove(pidFile_);
}

std::string Tmux::Run(const std::string& arguments) {
  return Shell("tmux -L " + socket_ + " " + arguments + " 2>&1");
}

std::string Tmux::Capture(bool colours) {
  return Run(colours ? "capture-pane -p -e -t vdx" : "capture-pane -p -t vdx");
}

void Tmux::Key(const std::string& key) { Run("send-keys -t vdx " + key); }

void Tmux::Bytes(const std::string& bytes) { Run("send-keys -t vdx -H " + bytes); }

int Tmux::ProgramPid() {
  for (int i = 0; pid_ == 0 && i < kWaitSteps; ++i) {
    std::ifstream in(pidFile_);
    // The file can exist before its number is written; a failed read puts 0 back so that the loop
    // tries again. Once found, the id is kept for later calls.
    if (!(in >> pid_)) {
      pid_ = 0;
      std::this_thread::sleep_for(kStep);
    }
  }
  if (pid_ == 0) ADD_FAILURE() << "the program never started";
  return pid_;
}

std::uint64_t Tmux::BytesRead() {
  std::ifstream in("/proc/" + std::to_string(ProgramPid()) + "/io");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

void Tmux::WaitIdle() {
  const int pid = ProgramPid();
  if (pid == 0) return;
  ThreadState before = StateOf(pid);
  int still = 0;
  for (int i = 0; i < kWaitSteps * 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ThreadState now = StateOf(pid);
    if (now.state == 0 || now.state == 'Z') return;  // gone
    // Asleep all along for three looks: longer than any short wait of the
    // program's own (an escape delay), so it waits for a key.
    still = now.state == 'S' && now == before ? still + 1 : 0;
    if (still == 3) return;
    before = now;
  }
  ADD_FAILURE() << "the program never waited for a key";
}

void Tmux::Send(const std::string& key) {
  WaitIdle();
  const int pid = ProgramPid();
  // Taken while the program sleeps and before the key is sent, since a count read later might
  // already include the waking that the loop below looks for.
  const ThreadState before = StateOf(pid);
  Key(key);
  // Woken by the key (or gone), then waiting again.
  for (int i = 0; i < kWaitSteps; ++i) {
    const ThreadState now = StateOf(pid);
    if (now.state == 0 || now.state == 'Z' || now.sleeps != before.sleeps) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  WaitIdle();
}

std::string Tmux::Press(const std::string& key, const std::string& expected) {
  WaitIdle();
  Key(key);
  WaitFor(expected);
  // The text may show while the program is still drawing the rest: the
  // pane counts once the program waits again and tmux has shown all of it.
  WaitIdle();
  std::string pane = Capture();
  for (int i = 0; i < kWaitSteps; ++i) {
    std::this_thread::sleep_for(kStep);
    std::string again = Capture();
    // Two equal captures 50 ms apart count as a finished screen.
    if (again == pane) break;
    pane = std::move(again);
  }
  EXPECT_NE(pane.find(expected), std::string::npos) << pane;
  return pane;
}

std::string Tmux::WaitFor(const std::string& text) {
  std::string pane;
  for (int i = 0; i < kWaitSteps; ++i) {
    pane = Capture();
    if (pane.find(text) != std::string::npos) return pane;
    std::this_thread::sleep_for(kStep);
  }
  ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
  return pane;
}

void Tmux::WaitGone(const std::string& text) {
  std::string pane;
  for (int i = 0; i < kWaitSteps; ++i) {
    pane = Capture();
    if (pane.find(text) == std::string::npos) return;
    std::this_thread::sleep_for(kStep);
  }
  ADD_FAILURE() << "the pane kept showing \"" << text << "\":\n" << pane;
}

}  // namespace vdx::e2e
