#include "core/tone.h"

#include "platform/platform.h"

namespace vdx {

ToneStateRecord ToneState;

namespace {

constexpr std::uint32_t kTimerClock = 1193180;
constexpr std::uint16_t kCalibrationTicks = 18;
constexpr std::uint32_t kToneUnits = 5;

// The tick handler TickHandler replaced. `saved` is written only before
// TickHandler is installed, as the tick thread reads it.
struct TickHook {
  TickHandlerFn saved = nullptr;
  bool installed = false;
};
TickHook g_hook;
// The calibration loop: iterations while 18 ticks come, a thousandth of them
// the delay unit.
void CountDelayUnit() {
  std::uint32_t count = 0;
  while (ToneState.CalibrationTicks.load(std::memory_order_relaxed) < kCalibrationTicks) ++count;
  ToneState.DelayUnit.store(count / 1000 == 0 ? 1 : count / 1000);
}

void Calibrate() {
  ToneState.CalibrationPending = 0;
  g_hook.saved = GetTickVector();
  SetTickVector(TickHandler);
  g_hook.installed = true;
  AtProgramExit(RestoreTickVector);

  ToneState.CalibrationTicks.store(0);
  // Without a terminal no one hears a tone, and nothing waits for its
  // length: the delay unit stays 1 and no core spends a second counting.
  if (ScreenOnTerminal()) CountDelayUnit();
}

}  // namespace

std::uint16_t ToneDivisor(std::uint16_t frequency) {
  return static_cast<std::uint16_t>(kTimerClock / frequency);
}

void Tone(std::uint16_t frequency) {
  if (frequency < 50) return;
  const std::uint16_t divisor = ToneDivisor(frequency);
  if (ToneState.CalibrationPending == 1) Calibrate();
  const std::uint32_t duration = kToneUnits * ToneState.DelayUnit.load();

  PortOut(0x43, 0xB6);
  PortOut(0x42, divisor & 0xFF);
  PortOut(0x42, divisor >> 8);
  PortOut(0x61, PortIn(0x61) | 0x03);
  // The loop is the timing: volatile keeps the compiler from removing it.
  volatile std::uint32_t counter = 0;
  while (counter < duration) counter = counter + 1;
  PortOut(0x61, PortIn(0x61) & 0xFC);
}

void TickHandler() {
  if (g_hook.saved != nullptr) g_hook.saved();
  ToneState.CalibrationTicks.fetch_add(1, std::memory_order_relaxed);
  ToneState.TickCount.fetch_add(1, std::memory_order_relaxed);
}

// The vector found at start may be null here (no handler before ours); it is
// put back all the same, which also stops the ticks.
void RestoreTickVector() {
  if (!g_hook.installed) return;
  SetTickVector(g_hook.saved);
  g_hook.installed = false;
}

void ResetTone() {
  RestoreTickVector();
  ToneState.CalibrationPending = 1;
  ToneState.CalibrationTicks.store(0);
  ToneState.TickCount.store(0);
  ToneState.DelayUnit.store(1);
}

// A child process has no copy of its parent's threads: nothing here joins or
// calls the backend, the records alone go back to their start.
void ResetToneState() {
  g_hook.installed = false;
  ToneState.CalibrationPending = 1;
  ToneState.CalibrationTicks.store(0);
  ToneState.TickCount.store(0);
  ToneState.DelayUnit.store(1);
  g_hook.saved = nullptr;
}

}  // namespace vdx
