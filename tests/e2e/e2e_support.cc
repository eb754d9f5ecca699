/*
 * Forks a child that plays a queued script against the program, and carries its results back
 * through files in a scratch directory. The child installs the backend, runs the script to queue
 * keys and checks, then enters VdxMain; failed checks are appended to one file as they happen, and
 * screen and output are written when the run ends. The parent waits, raises those failures again
 * as its own and loads the rest into a RunResult. Row, Attrs and the snapshot helpers read live
 * video memory, so they belong in checks queued for the child.
 */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "catalog/catalogue_edit.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "frame/run_sequence.h"
#include "platform/host/memory.h"
#include "platform/screen/video.h"
#include "shell/list_window.h"
#include "tests/support/program_state_support.h"

namespace vdx::e2e {

namespace {

namespace fs = std::filesystem;

// A closing newline adds no empty entry, but blank lines inside are kept: "a\n\nb\n" gives "a",
// "", "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sends the child's failed checks to a file the parent reads.
class FailureForwarder : public ::testing::EmptyTestEventListener {
 public:
  explicit FailureForwarder(fs::path file) : file_(std::move(file)) {}
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    // Opened and closed for each failure, so the text is in the file even if the child is killed
    // or leaves through _exit.
    std::ofstream out(file_, std::ios::app);
    out << (result.file_name() ? result.file_name() : "?") << ":" << result.line_number() << ": "
        << result.summary() << "\n\x1E\n";
  }

 private:
  fs::path file_;
};

void WriteState(const fs::path& dir, int status) {
  std::ofstream screen(dir / "screen.txt");
  std::ofstream attrs(dir / "attrs.txt");
  for (int row = 0; row < kScreenRows; ++row) {
    screen << VideoRowText(row) << "\n";
    attrs << VideoRowAttrs(row) << "\n";
  }
  std::ofstream(dir / "stdout.txt", std::ios::binary) << TestBackend::Active()->Stdout();
  std::ofstream(dir / "stderr.txt", std::ios::binary) << TestBackend::Active()->Stderr();
  std::ofstream(dir / "status.txt") << status;
}

// The child is a copy of the test process, whose unit tests may have left
// the program-wide records changed: a run starts from their initial values.
[[noreturn]] void RunChild(const RunOptions& options, const fs::path& dir) {
  // Bounds a hung run: the default action of SIGALRM kills the child, which ends the parent's
  // waitpid.
  alarm(60);
  ResetProgramRecords();
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new FailureForwarder(dir / "failures.txt"));
  if (!options.workingDir.empty()) fs::current_path(options.workingDir);
  TestBackend& backend = TestBackend::Install();
  backend.onKeysExhausted = [dir] {
    ADD_FAILURE() << "the program waited for a key after the last queued one";
    WriteState(dir, 99);
    // _exit skips the exit handlers and stream buffers inherited from the test process; the state
    // must be written before it.
    _exit(99);
  };
  backend.onExit = [dir](int status) { WriteState(dir, status); };
  if (options.script) options.script(backend);

  std::vector<std::string> args = options.args;
  args.insert(args.begin(), "vdx");
  // The pointers refer into the strings of `args`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // RunChild is noreturn, so VdxMain has to end the process itself.
  VdxMain(static_cast<int>(args.size()), argv.data());
}

}  // namespace

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the scan code in the high byte and the character as given in the low one. 'T' is looked up
// as 't', fifth in its row: 0x10 + 4 = 0x14, giving 0x1454, while 't' gives 0x1474.
std::uint16_t CharKey(char ch) {
  static const char kRow1[] = "1234567890-=";
  static const char kRowQ[] = "qwertyuiop[]";
  static const char kRowA[] = "asdfghjkl;'`";
  static const char kRowZ[] = "\\zxcvbnm,./";
  const char lower = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  struct Row {
    const char* keys;
    int firstScan;
  };
  for (const Row& row : {Row{kRow1, 0x02}, Row{kRowQ, 0x10}, Row{kRowA, 0x1E}, Row{kRowZ, 0x2B}}) {
    for (int i = 0; row.keys[i] != '\0'; ++i) {
      if (row.keys[i] == lower) {
        return static_cast<std::uint16_t>(((row.firstScan + i) << 8) |
                                          static_cast<unsigned char>(ch));
      }
    }
  }
  if (ch == ' ') return 0x3920;
  // Characters in none of the rows, such as '?', get scan code 0.
  return static_cast<unsigned char>(ch);
}

std::string Row(int row, int col, int len) { return VideoRowText(row, col, len); }
std::string Attrs(int row, int col, int len) { return VideoRowAttrs(row, col, len); }

std::vector<std::string> Snapshot() {
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) rows.push_back(Row(row) + Attrs(row));
  return rows;
}

void ExpectScreen(const std::vector<std::string>& expected) {
  const std::vector<std::string> now = Snapshot();
  // Reads 25 entries of `expected`, so pass a whole Snapshot.
  for (int row = 0; row < 25; ++row) EXPECT_EQ(now[row], expected[row]) << "screen row " << row;
}

std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

RunOptions OnDriveC(const fs::path& tree, std::vector<std::string> args,
                    std::function<void(TestBackend&)> script) {
  RunOptions options;
  options.args = {"--drive=C:" + tree.string()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.workingDir = tree;
  options.script = std::move(script);
  return options;
}

RunResult RunProgram(const RunOptions& options) {
  TempTree scratch;
  const fs::path dir = scratch.path();
  // Empties the stdio buffers before the fork; otherwise both processes could write the same
  // pending text.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) RunChild(options, dir);

  int wait = 0;
  waitpid(child, &wait, 0);
  RunResult result;
  if (WIFEXITED(wait)) {
    result.status = WEXITSTATUS(wait);
  } else if (WIFSIGNALED(wait)) {
    // Negative, so a signal can't be confused with an exit status of 0 to 255.
    result.status = -WTERMSIG(wait);
    ADD_FAILURE() << "the program was killed by signal " << WTERMSIG(wait);
  }
  // Each line of a message becomes a failure of its own, and separator lines are dropped. A
  // missing file reads as empty, meaning no failures.
  for (const std::string& failure : Lines(ReadFile(dir / "failures.txt"))) {
    if (!failure.empty() && failure != "\x1E") ADD_FAILURE() << "in the program: " << failure;
  }
  result.screen = Lines(ReadFile(dir / "screen.txt"));
  result.attrs = Lines(ReadFile(dir / "attrs.txt"));
  result.output = ReadFile(dir / "stdout.txt");
  result.errors = ReadFile(dir / "stderr.txt");
  return result;
}

TempTree::TempTree() {
  std::random_device seed;
  root_ = fs::temp_directory_path() /
          ("vdx-test-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
  fs::create_directories(root_);
}

TempTree::~TempTree() {
  // The error_code overloads keep file system errors from throwing out of the destructor.
  std::error_code ignored;
  // Make read-only directories removable again.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped because setting permissions would follow them to a target perhaps outside
    // the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // Done before the iterator advances, since that step opens the directory.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

fs::path TempTree::File(const std::string& relative, const std::string& contents) {
  // `relative` must not be absolute, or it would replace the root.
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

fs::path TempTree::Dir(const std::string& relative) {
  const fs::path path = root_ / relative;
  fs::create_directories(path);
  return path;
}

}  // namespace vdx::e2e
