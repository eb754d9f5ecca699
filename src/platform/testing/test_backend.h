// The test backend: a virtual screen the test reads cell by cell, a queue of
// BIOS key words the test fills, a manual clock, and records of what the
// program did (bell, speaker, deletions), with injectable failures.
//
// Install it before PlatformInit. Reading past the end of the key queue
// calls the exhaustion handler (by default: a message and abort()), so that a
// test that expects the program to stop waiting fails loudly instead.
#ifndef VDX_PLATFORM_TESTING_TEST_BACKEND_H_
#define VDX_PLATFORM_TESTING_TEST_BACKEND_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/speaker.h"
#include "platform/screen/host_path_row.h"
#include "platform/testing/faulty_host_files.h"

namespace vdx {

// The file faults (failOpen, failRead, failWrite, failDelete, deleted) apply
// to the host files while this backend is installed.
class TestBackend : public FileFaults {
 public:
  // Makes a fresh test backend the active one and returns it.
  static TestBackend& Install();
  // The installed test backend, or null.
  static TestBackend* Active();
  // Removes the installed backend, whatever it is (the POSIX host files are
  // back); a platform call that needs a backend aborts until the next Install.
  static void Uninstall();

  // Keyboard queue. While the screen is open, these keys are typed when the
  // program waits for one: KeyWaiting does not see them.
  void Key(std::uint16_t word);
  void Keys(std::initializer_list<std::uint16_t> words);
  // A key that becomes visible to KeyWaiting only after it has been asked
  // `polls` more times (to press a key in the middle of a pass).
  void KeyAfterPolls(std::uint16_t word, int polls);
  // An action that runs when the program reaches this point of the queue
  // (at its next keyboard read; a poll neither runs it nor sees past it); it
  // may look at the screen and queue more keys.
  void Then(std::function<void()> action);
  std::size_t KeysLeft() const;
  std::function<void()> onKeysExhausted;

  // Clock: calls the installed tick handler n times. Until the program first
  // reads or polls the keyboard after a handler is installed, ticks also run
  // by themselves (so that the start-up calibration ends); afterwards only
  // AdvanceTicks moves the clock. The clock the program reads
  // (BiosClockMilliseconds) starts at 0 and moves by 1/18.2 s a tick given
  // here, handler or not.
  void AdvanceTicks(int n);
  // False: ticks never run by themselves, not even at start-up, so that a
  // test sees what waits for them.
  bool startupTicks = true;

  // What the program wrote to standard output.
  const std::string& Stdout() const;
  // What it wrote to standard error (there is no terminal here, so every
  // message and notice of the screen is there too).
  const std::string& Stderr() const;
  int BellCount() const;
  int Redraws() const;
  // A row of the screen as the last drawing showed it (what a terminal
  // would show now), UTF-8.
  const std::string& PresentedRow(int row) const;
  bool ScreenOpen() const;

  // Called with the status just before the process ends through ProgramExit.
  std::function<void(int status)> onExit;
  // Ends the process like the other backends (exit()); a test that runs the
  // program in-process can replace it.
  std::function<void(int status)> exitProcess;
  // The size of the terminal played, for the rows under the 80 x 25 screen
  // (the screen itself is always 80 x 25).
  int terminalRows = 25;
  int terminalCols = 80;
  // The rows under the screen as a terminal of that size shows them now,
  // UTF-8, each with whether it is highlighted.
  std::vector<HostRowLine> RowsUnderScreen() const;
  // Plays a terminal that shows the screen to a person: no message is echoed
  // on standard error, and a question goes on waiting after a wrong key.
  bool screenOnTerminal = false;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_TESTING_TEST_BACKEND_H_
