// The headless backend, for runs whose standard input or output is not a
// terminal (scripts, cron, pipes): the screen exists only in the video
// memory and is never drawn, and the keys are the bytes of standard input.
//
// The bytes of a pipe or a file are answers, not type-ahead: they are taken
// only by the reads that wait for a key, and KeyWaiting always answers false.
// So a pass never swallows one of them as a stray key, a discarding of
// type-ahead never throws them away, and the same input gives the same run
// however quickly the scan goes (`echo W | vdx /l=` answers the question
// about an existing list file every time). At the end of input every read
// answers Esc, so that no wait for a key can hang. A wait that Esc does
// not answer would read Esc after Esc for ever: once more Escs have been read
// past the end than any chain of boxes and dialogs can take, the run ends
// with status 1 and says why.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host/backend.h"
#include "platform/host/key_map.h"
#include "platform/host/process.h"

namespace vdx {
namespace {

constexpr std::uint16_t kEscWord = 0x011B;
// Escs read past the end of input before the wait counts as one that Esc
// does not answer. Leaving the program takes one per box or dialog open
// (three at most); this leaves plenty of room.
constexpr int kEscsAfterEnd = 16;

class HeadlessBackend final : public Backend {
 public:
  bool OpenScreen() override { return true; }
  void CloseScreen() override {}
  void Present(bool) override {}
  void SetCursor(bool, int, int) override {}

  std::uint16_t ReadKey() override {
    std::optional<std::uint8_t> byte = ReadByte();
    if (byte) return KeyWordFromByte(*byte);
    if (++escsAfterEnd_ > kEscsAfterEnd) {
      ErrorLine("input ended while the program was waiting for a key that Esc does not answer");
      ProgramExit(1);
    }
    return kEscWord;
  }

  bool KeyWaiting() override { return false; }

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

  bool endOfInput_ = false;
  int escsAfterEnd_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace vdx
