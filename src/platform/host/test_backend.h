// The test backend: a virtual screen the test reads cell by cell, a queue of
// BIOS key words the test fills, a manual clock, and records of what the
// program did (bell, speaker, deletions), with injectable failures.
//
// Install it before PlatformInit. Reading past the end of the key queue
// calls the exhaustion handler (by default: a message and abort()), so that a
// test that expects the program to stop waiting fails loudly instead.
#ifndef VDX_PLATFORM_HOST_TEST_BACKEND_H_
#define VDX_PLATFORM_HOST_TEST_BACKEND_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

// Speaker as programmed through the emulated ports.
struct SpeakerState {
  std::uint8_t mode = 0;        // last byte written to port 0x43
  std::uint16_t divisor = 0;    // last divisor written to port 0x42
  std::uint8_t gate = 0;        // bits 0-1 of port 0x61
  int soundings = 0;            // times the gate was switched on
};
SpeakerState ReadSpeaker();

class TestBackend {
 public:
  // Makes a fresh test backend the active one and returns it.
  static TestBackend& Install();
  // The installed test backend, or null.
  static TestBackend* Active();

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
  // AdvanceTicks moves the clock.
  void AdvanceTicks(int n);

  // What the program wrote to standard output.
  const std::string& Stdout() const;
  int BellCount() const;
  int Redraws() const;
  bool ScreenOpen() const;

  // Failure injection: return true to make the operation fail for that host
  // path (as if the host refused it).
  std::function<bool(std::string_view hostPath)> failOpen;
  std::function<bool(std::string_view hostPath)> failRead;
  std::function<bool(std::string_view hostPath)> failWrite;
  std::function<bool(std::string_view hostPath)> failDelete;
  // Host paths of files deleted, in order.
  std::vector<std::string> deleted;

  // Called with the status just before the process ends through ProgramExit.
  std::function<void(int status)> onExit;
  // Ends the process like the other backends (exit()); a test that runs the
  // program in-process can replace it.
  std::function<void(int status)> exitProcess;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_TEST_BACKEND_H_
