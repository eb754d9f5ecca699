// The PC speaker, emulated: timer channel 2 (ports 0x43 and 0x42) and the
// speaker gate (port 0x61). The divisor is only recorded (no terminal can
// play a pitch); switching the gate on rings the terminal bell instead.
#include "platform/host/speaker.h"

#include <mutex>

#include "platform/host/backend.h"
#include "platform/host/bios.h"
#include "platform/host/process_internal.h"

namespace vdx {
namespace {

constexpr std::uint16_t kTimerCounter2 = 0x42;
constexpr std::uint16_t kTimerMode = 0x43;
constexpr std::uint16_t kSystemControl = 0x61;
constexpr std::uint8_t kGateBits = 0x03;

// The 8253 takes a 16-bit count through an 8-bit port; which byte comes
// next is set by the mode byte's access bits (5-4).
enum class Access { kLowOnly, kHighOnly, kLowThenHigh };

struct Speaker {
  SpeakerState state;
  Access access = Access::kLowThenHigh;
  bool highNext = false;     // the flip-flop of the low-then-high access
  std::uint8_t control = 0;  // port 0x61 as last written
};

std::mutex g_mutex;
Speaker g_speaker;  // guarded by g_mutex: the program writes the ports, tests read them

void WriteCounter(Speaker& s, std::uint8_t value) {
  switch (s.access) {
    case Access::kLowOnly:
      s.state.divisor = value;
      break;
    case Access::kHighOnly:
      s.state.divisor = static_cast<std::uint16_t>(value << 8);
      break;
    case Access::kLowThenHigh:
      if (s.highNext) {
        s.state.divisor = static_cast<std::uint16_t>((s.state.divisor & 0x00FF) | value << 8);
      } else {
        s.state.divisor = static_cast<std::uint16_t>((s.state.divisor & 0xFF00) | value);
      }
      s.highNext = !s.highNext;
      break;
  }
}

std::uint8_t ReadCounter(Speaker& s) {
  const std::uint16_t count = s.state.divisor;
  switch (s.access) {
    case Access::kLowOnly:
      return count & 0xFF;
    case Access::kHighOnly:
      return count >> 8;
    case Access::kLowThenHigh: {
      const std::uint8_t byte = s.highNext ? count >> 8 : count & 0xFF;
      s.highNext = !s.highNext;
      return byte;
    }
  }
  return 0;
}

}  // namespace

void PortOut(std::uint16_t port, std::uint8_t value) {
  bool ring = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Speaker& s = g_speaker;
    switch (port) {
      case kTimerMode:
        s.state.mode = value;
        // Only channel 2 (bits 7-6 = 10) drives the speaker; a latch command
        // (access bits 00) leaves the access mode as it was.
        if ((value >> 6) == 2 && (value & 0x30) != 0) {
          const int bits = (value >> 4) & 3;
          s.access = bits == 1   ? Access::kLowOnly
                     : bits == 2 ? Access::kHighOnly
                                 : Access::kLowThenHigh;
          s.highNext = false;
        }
        break;
      case kTimerCounter2:
        WriteCounter(s, value);
        break;
      case kSystemControl: {
        const std::uint8_t gate = value & kGateBits;
        ring = gate == kGateBits && s.state.gate != kGateBits;
        if (ring) ++s.state.soundings;
        s.state.gate = gate;
        s.control = value;
        break;
      }
      default:
        break;
    }
  }
  // Outside the lock: the backend's bell may take its time.
  if (ring && !PlatformQuiet()) ActiveBackend().Bell();
}

std::uint8_t PortIn(std::uint16_t port) {
  std::lock_guard<std::mutex> lock(g_mutex);
  switch (port) {
    case kTimerMode:
      return 0xFF;  // write-only on the PC
    case kTimerCounter2:
      return ReadCounter(g_speaker);
    case kSystemControl:
      return g_speaker.control;
    default:
      return 0xFF;  // nothing answers: the bus floats high
  }
}

SpeakerState ReadSpeaker() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_speaker.state;
}

void ResetSpeaker() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_speaker = Speaker{};
}

}  // namespace vdx
