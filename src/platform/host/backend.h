// Inside platform/host/: what a backend (terminal, headless, test) provides.
// Nothing outside this folder includes this, test support excepted (the
// test backend is one); the screen side reaches the backend through
// display.h.
#ifndef VDX_PLATFORM_HOST_BACKEND_H_
#define VDX_PLATFORM_HOST_BACKEND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/bios.h"

namespace vdx {

class Backend {
 public:
  virtual ~Backend() = default;

  // Takes over the display when the window kit starts; false when it cannot.
  virtual bool OpenScreen() = 0;
  // Why the last OpenScreen failed, as a sentence for standard error; empty
  // when there is nothing to add to the failure itself.
  virtual std::string ScreenProblem() { return {}; }
  // Gives the display back (the screen cleared, cursor visible).
  virtual void CloseScreen() = 0;
  // Draws the video memory now if it changed since the last drawing (`force`
  // draws even when it did not). Only meaningful while the screen is open.
  virtual void Present(bool force) = 0;
  // For long work (a report write, a sort, file comparisons): draws the
  // video memory if it changed and the last drawing is due again, so that
  // the screen keeps up with the program while it is busy.
  virtual void PresentIfDue() {}
  // Cursor shown or hidden, at a screen position (0-based).
  virtual void SetCursor(bool visible, int row, int col) = 0;

  // Waits for one keystroke; the BIOS key word.
  virtual std::uint16_t ReadKey() = 0;
  // A whole keystroke is waiting.
  virtual bool KeyWaiting() = 0;
  // Takes and throws away every keystroke typed so far and not yet read.
  virtual void DropWaitingKeys() {
    while (KeyWaiting()) ReadKey();
  }
  // Milliseconds on a steady clock since the backend began.
  virtual std::uint64_t ClockMilliseconds();

  virtual void WriteStdout(std::string_view text) = 0;
  virtual void WriteStderr(std::string_view text) = 0;
  virtual bool StdoutIsTerminal() = 0;
  // The user sees the screen (a terminal shows the video memory).
  virtual bool ShowsScreen() { return false; }
  virtual void Bell() = 0;
  // Fewer than 8 colours on the terminal.
  virtual bool FewColours() { return false; }

  // The tick vector changed: start calling `handler` 18.2 times a second, or
  // stop when it is null.
  virtual void TickVectorChanged(TickHandlerFn handler) = 0;

  // Last step of every exit: restore the terminal and end the process.
  [[noreturn]] virtual void Exit(int status) = 0;
};

// The backend in use. Set once by PlatformInit, unless one was set before
// (as a test does).
Backend& ActiveBackend();
bool HaveBackend();
void SetActiveBackend(std::unique_ptr<Backend> backend);

// Backends.
std::unique_ptr<Backend> MakeTerminalBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();

// Shared by terminal and headless: a thread that calls the handler every
// 1/18.2 s without drifting. Null stops it (from the handler itself, the
// thread idles until stopped from outside). Main thread only; the handler
// runs on the tick thread.
void RunRealTicks(TickHandlerFn handler);

// Shared by terminal and headless: writes all of `text` to `fd`, going on
// after interrupted writes; on a closed or full output the rest is lost.
void WriteAll(int fd, std::string_view text);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_BACKEND_H_
