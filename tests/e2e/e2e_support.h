// Runs the whole program in a child process on the test backend: the test
// queues keys and checks, the program runs until it exits, and the test gets
// the exit status, the last screen and what went to standard output. Checks
// (EXPECT_*) made inside the child are reported in the parent test.
#ifndef VDX_TESTS_E2E_E2E_SUPPORT_H_
#define VDX_TESTS_E2E_E2E_SUPPORT_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/test_backend.h"

namespace vdx::e2e {

struct RunResult {
  int status = -1;                  // exit status; -N when killed by signal N
  std::vector<std::string> screen;  // the 25 rows at exit, UTF-8
  std::vector<std::string> attrs;   // the 25 rows of attributes, hex
  std::string output;               // standard output
  std::string errors;               // standard error (no terminal: messages and notices too)
};

struct RunOptions {
  std::vector<std::string> args;     // after the program name
  std::filesystem::path workingDir;  // the process's current directory (default: unchanged)
  // Queues keys and checks on the backend before the program starts.
  std::function<void(TestBackend&)> script;
};

RunResult RunProgram(const RunOptions& options);

// Options for a run with drive C: mapped to `tree`, started in it, with
// `args` after the mapping.
RunOptions OnDriveC(const std::filesystem::path& tree, std::vector<std::string> args = {},
                    std::function<void(TestBackend&)> script = {});

// A scratch directory removed at the end of the test.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  const std::filesystem::path& path() const { return root_; }
  // Creates a file (and its directories) with the given contents.
  std::filesystem::path File(const std::string& relative, const std::string& contents = "");
  std::filesystem::path Dir(const std::string& relative);

 private:
  std::filesystem::path root_;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Key words of the BIOS.
inline constexpr std::uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kBackspace = 0x0E08, kSpace = 0x3920,
                               kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00,
                               kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300,
                               kF10 = 0x4400, kHome = 0x4700, kUp = 0x4800, kPgUp = 0x4900,
                               kLeft = 0x4B00, kRight = 0x4D00, kEnd = 0x4F00, kDown = 0x5000,
                               kPgDn = 0x5100;
// The key word of a printable character.
std::uint16_t CharKey(char ch);

// Screen text and attributes of part of a row, now (for checks in the child).
std::string Row(int row, int col = 0, int len = 80);
std::string Attrs(int row, int col = 0, int len = 80);

// The whole screen, each row's text followed by its attributes, for a
// before-and-after check; and the check that the screen is that now.
std::vector<std::string> Snapshot();
void ExpectScreen(const std::vector<std::string>& expected);

// `piece` written `n` times.
std::string Times(const std::string& piece, int n);

}  // namespace vdx::e2e

#endif  // VDX_TESTS_E2E_E2E_SUPPORT_H_
