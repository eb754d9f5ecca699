#include "core/progress_meter.h"

#include "core/key_input.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"

namespace vdx {

ProgressRecord Progress;

namespace {

constexpr const char* kNoTime = "--:--:--";
// Ticks in an hour and in a minute at 18.2 ticks a second.
constexpr std::int64_t kTicksPerHour = 65520;
constexpr std::int64_t kTicksPerMinute = 1092;

ProgressDisplay* g_display = nullptr;
char g_timeText[16];

void PollKeyboard() {
  if (!KeyWaiting()) return;
  const std::uint16_t word = BiosReadKey();
  if ((word & 0xFF) == 27) {
    RunState.AbortRequested = 1;
    // The rest of a scripted run is dropped: the user has taken over.
    ClearKeyScript();
    RunState.UnattendedRun = 0;
  } else {
    Tone(kWarningTone);
  }
}

void DrawBar() {
  std::int64_t length = Progress.ProgressDone * kProgressBarCells / Progress.ProgressTotal + 1;
  if (length > kProgressBarCells) length = kProgressBarCells;
  if (length == Progress.BarLength) return;
  g_display->ShowBar(static_cast<int>(length));
  Progress.BarLength = static_cast<std::int16_t>(length);
}

}  // namespace

const char* ProgressTimeText(std::int64_t done, std::int64_t total, std::uint32_t ticks) {
  auto estimate = static_cast<std::int64_t>(static_cast<double>(total) / static_cast<double>(done) *
                                            static_cast<double>(ticks));
  if (Progress.SmoothedEstimate != 0) {
    estimate = estimate / 4 + (Progress.SmoothedEstimate * 3) / 4;
  }
  Progress.SmoothedEstimate = estimate;
  std::int64_t remaining = estimate - ticks;
  const std::int64_t hours = remaining / kTicksPerHour;
  remaining -= hours * kTicksPerHour;
  const std::int64_t minutes = remaining / kTicksPerMinute;
  remaining -= minutes * kTicksPerMinute;
  const auto seconds = static_cast<std::int64_t>(static_cast<double>(remaining) / 18.2);
  // Taken as 16-bit unsigned numbers, negative parts are out of range too.
  const auto inRange = [](std::int64_t part) { return static_cast<std::uint16_t>(part) <= 59; };
  if (!inRange(hours) || !inRange(minutes) || !inRange(seconds)) return kNoTime;
  // Called for every file of a scan: digits by hand, not printf.
  const auto twoDigits = [](char* out, std::int64_t part) {
    out[0] = static_cast<char>('0' + part / 10);
    out[1] = static_cast<char>('0' + part % 10);
  };
  twoDigits(g_timeText, hours);
  g_timeText[2] = ':';
  twoDigits(g_timeText + 3, minutes);
  g_timeText[5] = ':';
  twoDigits(g_timeText + 6, seconds);
  g_timeText[8] = '\0';
  return g_timeText;
}

void SetProgressDisplay(ProgressDisplay* display) { g_display = display; }

void ProgressBegin() {
  if (g_display != nullptr) g_display->Begin();
  Progress.ProgressDone = 0;
  Progress.ProgressTotal = 0;
  Progress.BarLength = -1;
  Progress.SmoothedEstimate = 0;
  ToneState.TickCount.store(0);
}

void ProgressUpdate() {
  if (Progress.ProgressTotal == 0 || RunState.AbortRequested) return;
  PollKeyboard();
  if (g_display == nullptr) return;
  if (Progress.ProgressDone > 0) {
    g_display->ShowTime(ProgressTimeText(Progress.ProgressDone, Progress.ProgressTotal,
                                         ToneState.TickCount.load()));
  }
  DrawBar();
}

void ProgressHide() {
  if (g_display != nullptr) g_display->Hide();
}

}  // namespace vdx
