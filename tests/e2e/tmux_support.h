// The real program in a real terminal: a private tmux server with one 80 x 25
// pane running `vdx`. Tests send one key, wait for its effect on the pane,
// then send the next. Keys sent together while the program waits are all
// handled, but the command loop drops keys typed while a command runs for
// more than about 100 ms, so a key sent before the previous one has been
// dealt with may be lost.
#ifndef VDX_TESTS_E2E_TMUX_SUPPORT_H_
#define VDX_TESTS_E2E_TMUX_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <string>

namespace vdx::e2e {

// Output of a shell command (its standard output only).
std::string Shell(const std::string& command);
// `text` as one single-quoted shell word.
std::string Quote(const std::string& text);
// The characters of a line of UTF-8 text, one per screen column.
std::u32string Cells(const std::string& line);
// Line `row` (0-based) of a captured pane; empty past its end.
std::string Line(const std::string& pane, int row);

class Tmux {
 public:
  // Whether tmux can be run here at all.
  static bool Available();

  // Starts `vdx <arguments>` with `dir` as its current directory, `environment`
  // (such as "TERM=vt100") added to its environment, in a pane of `cols`
  // columns and `rows` rows. When the program ends, the pane shows
  // "EXIT=<status>" and stays.
  Tmux(const std::filesystem::path& dir, const std::string& arguments,
       const std::string& environment = "", int rows = 25, int cols = 80);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // The pane's text, one line per row; with `colours`, with the escape
  // sequences of its colours and attributes.
  std::string Capture(bool colours = false);

  // Sends one key by its tmux name ("F5", "Down", "Escape", "a"), at once.
  void Key(const std::string& key);
  // Sends bytes as they are, in one write to the terminal (`bytes` in the hex
  // digits of `tmux send-keys -H`, such as "1b 5b 31 35 7e").
  void Bytes(const std::string& bytes);

  // Waits until the program waits for a key, sends `key`, then waits until the
  // pane shows `expected` and the program waits for a key again; the pane as
  // it is then, once it has stopped changing.
  std::string Press(const std::string& key, const std::string& expected);

  // Waits until the program waits for a key, sends `key`, and waits until the
  // program has woken for it and waits again: for keys whose effect the pane
  // does not show.
  void Send(const std::string& key);

  // Waits (up to 30 s) until the pane shows `text`; the pane as it is then.
  std::string WaitFor(const std::string& text);
  // Waits (up to 30 s) until the pane no longer shows `text`.
  void WaitGone(const std::string& text);
  // Waits (up to 60 s) until the program is asleep, waiting for input, or
  // has ended.
  void WaitIdle();

  // The program's process id (0 when it never started).
  int ProgramPid();
  // The bytes the program has read so far (`rchar` of /proc/PID/io).
  std::uint64_t BytesRead();

 private:
  std::string Run(const std::string& arguments);

  std::string socket_;
  std::filesystem::path pidFile_;
  int pid_ = 0;
};

}  // namespace vdx::e2e

#endif  // VDX_TESTS_E2E_TMUX_SUPPORT_H_
