// The headless backend, for runs whose standard input or output is not a
// terminal (scripts, cron, pipes): the screen exists only in the video
// memory and is never drawn, and the keys are the bytes of standard input.
//
// At the end of input every read answers Esc, so that no wait for a key can
// hang, while KeyWaiting answers false, so that neither a running pass is
// aborted nor a discarding of type-ahead loops forever. A wait that Esc does
// not answer would read Esc after Esc for ever: once more Escs have been read
// past the end than any chain of boxes and dialogs can take, the run ends
// with status 1 and says why.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host/backend.h"
#include "platform/host/key_map.h"
#include "platform/host/process.h"

namespace vdx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kEscWord = 0x011B;
constexpr auto kLookInterval = std::chrono::milliseconds(10);
// Escs read past the end of input before the wait counts as one that Esc
// does not answer. Leaving the program takes one per box or dialog open
// (three at most); this leaves plenty of room.
constexpr int kEscsAfterEnd = 16;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full output: the text is lost
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class HeadlessBackend final : public Backend {
 public:
  bool OpenScreen() override { return true; }
  void CloseScreen() override {}
  void Present(bool) override {}
  void SetCursor(bool, int, int) override {}

  std::uint16_t ReadKey() override {
    if (ahead_) return Take();
    std::optional<std::uint8_t> byte = ReadByte();
    if (byte) return KeyWordFromByte(*byte);
    if (++escsAfterEnd_ > kEscsAfterEnd) {
      ErrorLine("input ended while the program was waiting for a key that Esc does not answer");
      ProgramExit(1);
    }
    return kEscWord;
  }

  bool KeyWaiting() override {
    if (ahead_) return true;
    if (endOfInput_) return false;
    const Clock::time_point now = Clock::now();
    if (looked_ && now - lastLook_ < kLookInterval) return false;
    looked_ = true;
    lastLook_ = now;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return false;
    // Readable, or hung up: the read tells a byte from the end.
    std::optional<std::uint8_t> byte = ReadByte();
    if (!byte) return false;
    ahead_ = KeyWordFromByte(*byte);
    return true;
  }

  void WriteStdout(std::string_view text) override { WriteAll(STDOUT_FILENO, text); }
  void WriteStderr(std::string_view text) override { WriteAll(STDERR_FILENO, text); }
  bool StdoutIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }
  void Bell() override {}

  void TickVectorChanged(TickHandlerFn handler) override { RunRealTicks(handler); }

  [[noreturn]] void Exit(int status) override {
    std::fflush(nullptr);
    std::exit(status);
  }

 private:
  std::uint16_t Take() {
    const std::uint16_t word = *ahead_;
    ahead_.reset();
    return word;
  }

  // One byte of standard input; empty at its end (or when it cannot be read,
  // which counts as the end).
  std::optional<std::uint8_t> ReadByte() {
    if (endOfInput_) return std::nullopt;
    for (;;) {
      std::uint8_t byte = 0;
      const ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // A non-blocking descriptor inherited from the caller: wait for it.
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        poll(&in, 1, -1);
        continue;
      }
      endOfInput_ = true;
      return std::nullopt;
    }
  }

  std::optional<std::uint16_t> ahead_;
  bool endOfInput_ = false;
  int escsAfterEnd_ = 0;
  bool looked_ = false;
  Clock::time_point lastLook_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace vdx
