// The emulated PC speaker as the program last programmed it through the
// ports, for the backends and for tests to look at.
#ifndef VDX_PLATFORM_HOST_SPEAKER_H_
#define VDX_PLATFORM_HOST_SPEAKER_H_

#include <cstdint>

namespace vdx {

struct SpeakerState {
  std::uint8_t mode = 0;      // last byte written to port 0x43
  std::uint16_t divisor = 0;  // last divisor written to port 0x42
  std::uint8_t gate = 0;      // bits 0-1 of port 0x61
  int soundings = 0;          // times the gate was switched on
};
SpeakerState ReadSpeaker();

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_SPEAKER_H_
