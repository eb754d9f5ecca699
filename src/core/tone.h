// The speaker tone, timed by a busy loop calibrated once against the timer
// tick, and the tick handler that also counts ticks for the progress meter.
//
// Where a terminal shows the screen, the calibration holds up the first tone
// (about one second, "Timing system..." on the screen). Without one the
// speaker is silent and nobody waits for a tone: nothing is counted, the
// delay unit stays 1 and the first tone sounds at once; the tick handler is
// installed either way.
#ifndef VDX_CORE_TONE_H_
#define VDX_CORE_TONE_H_

#include <atomic>
#include <cstdint>

namespace vdx {

inline constexpr std::uint16_t kWarningTone = 2000;

struct ToneStateRecord {
  std::int16_t CalibrationPending = 1;
  std::atomic<std::uint16_t> CalibrationTicks{0};
  std::atomic<std::uint32_t> TickCount{0};
  // Busy-loop iterations per calibration unit; 1 until the calibration ends.
  std::atomic<std::uint32_t> DelayUnit{1};
};
extern ToneStateRecord ToneState;

// Sounds the speaker at `frequency` hertz for five calibration units. Below
// 50 Hz nothing happens. The first call of 50 Hz or more calibrates first
// (about one second), installing TickHandler for the rest of the run.
void Tone(std::uint16_t frequency);

// The timer-tick handler: chains to the handler it replaced, then counts.
void TickHandler();
// Puts the replaced tick handler back; registered as an exit routine.
void RestoreTickVector();

// Back to the state at program start: uncalibrated, no handler installed,
// for a run in a test's forked child process. The backend is not told.
void ResetToneState();
// Puts the tone back as at start: the tick handler restored, calibration
// pending again, the counters at zero (a test starts from here).
void ResetTone();

// 1193180 / frequency, the timer divisor for a frequency of 50 Hz or more.
std::uint16_t ToneDivisor(std::uint16_t frequency);

}  // namespace vdx

#endif  // VDX_CORE_TONE_H_
