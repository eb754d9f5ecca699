// The real program in a real terminal: tmux at 80 x 25, keys sent, the pane
// captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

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

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

class Tmux {
 public:
  explicit Tmux(const std::string& command) : socket_("vdx-test-" + std::to_string(getpid())) {
    Run("new-session -d -x 80 -y 25 -s vdx " + Quote(command));
  }
  ~Tmux() { Run("kill-server"); }

  std::string Run(const std::string& arguments) {
    return Shell("tmux -L " + socket_ + " " + arguments + " 2>&1");
  }
  std::string Capture() { return Run("capture-pane -p -t vdx"); }
  void Keys(const std::string& keys) { Run("send-keys -t vdx " + keys); }

  // Waits (up to 20 s) until the pane no longer shows `text`.
  void WaitGone(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (Capture().find(text) == std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the pane kept showing \"" << text << "\"";
  }

  // Waits (up to 20 s) until the pane shows `text`; the pane as it is then.
  std::string WaitFor(const std::string& text) {
    std::string pane;
    for (int i = 0; i < 400; ++i) {
      pane = Capture();
      if (pane.find(text) != std::string::npos) return pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
    return pane;
  }

 private:
  std::string socket_;
};

// The characters of a pane line, one per screen column.
std::u32string Cells(const std::string& line) {
  std::u32string cells;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < line.size(); ++k) ch = (ch << 6) | (line[i + k] & 0x3F);
    cells += ch;
    i += length;
  }
  return cells;
}

std::u32string Repeat(char32_t ch, int times) { return std::u32string(times, ch); }

std::string Line(const std::string& pane, int row) {
  std::istringstream in(pane);
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    tree_.File("one/SAME.TXT", "a");
    tree_.File("two/same.txt", "bb");
  }
  std::string Command() {
    return "cd " + Quote(tree_.path().string()) + " && " + VDX_BINARY +
           " --quiet; echo EXIT=$?; sleep 60";
  }
  TempTree tree_;
};

TEST_F(TmuxTest, MainScreenScanAndExit) {
  Tmux tmux(Command());
  std::string pane = tmux.WaitFor("Select mode and drives to begin");
  EXPECT_EQ(Line(pane, 0),
            "┌─────────────────────────────── VARDEX - V1.51 ───────────────────────────────┐");
  EXPECT_EQ(Line(pane, 9),
            "│   Home End PgUp PgDn ↕                                                       │");
  tmux.Keys("F5");
  pane = tmux.WaitFor("SAME.TXT");
  EXPECT_EQ(Cells(Line(pane, 1)).substr(0, 23), U"│Path       : C:\\TWO\\  ");
  EXPECT_NE(Line(pane, 8).find("SAME.TXT        "), std::string::npos);
  EXPECT_NE(Line(pane, 9).find("SAME.TXT        "), std::string::npos);
  tmux.Keys("Down End Home Escape");
  pane = tmux.WaitFor("EXIT=0");
  EXPECT_NE(Line(pane, 0).find(" VDX v1.51"), std::string::npos);
}

TEST_F(TmuxTest, OutputListPromptWindow) {
  Tmux tmux(Command());
  tmux.WaitFor("Select mode and drives to begin");
  tmux.Keys("F5");
  tmux.WaitFor("SAME.TXT");
  tmux.Keys("F9");
  std::string pane = tmux.WaitFor("Enter drive, path and list file name.");
  // The prompt window: interior at row 10, column 10, 3 x 60, with its border.
  EXPECT_EQ(Cells(Line(pane, 9)).substr(9, 62), U"┌" + Repeat(U'─', 60) + U"┐");
  EXPECT_EQ(Cells(Line(pane, 10)).substr(9, 62),
            U"│ Enter drive, path and list file name." + Repeat(U' ', 22) + U"│");
  EXPECT_EQ(Cells(Line(pane, 11)).substr(9, 19), U"│ <VDXLIST.LOG>: _ ");
  EXPECT_EQ(Cells(Line(pane, 12)).substr(9, 62),
            U"│ ESC to abort function, or ENTER to use default file." + Repeat(U' ', 7) + U"│");
  EXPECT_EQ(Cells(Line(pane, 13)).substr(9, 62), U"└" + Repeat(U'─', 60) + U"┘");
  tmux.Keys("d u p s . t x t");
  pane = tmux.WaitFor("DUPS.TXT_");
  EXPECT_EQ(Cells(Line(pane, 11)).substr(9, 27), U"│ <VDXLIST.LOG>: DUPS.TXT_ ");
  tmux.Keys("Enter");
  tmux.WaitGone("Enter drive, path");
  std::string report;
  for (int i = 0; i < 100 && report.find("\r\nC:\\TWO\\SAME.TXT") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(tree_.path() / "DUPS.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    report = text.str();
  }
  EXPECT_NE(report.find("Duplicate file list DUPS.TXT created on "), std::string::npos);
  EXPECT_NE(report.find("\r\nC:\\ONE\\SAME.TXT"), std::string::npos) << report;
  tmux.Keys("Escape");
  tmux.WaitFor("EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
