#include "core/progress_meter.h"

#include <cstdint>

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

// The work done that gives the bar its present length, [g_barFrom, g_barTo)
// with the total g_barTotal: no division while the work stays in it. A
// total of 0 (as after ProgressBegin) means no range is known.
std::int64_t g_barTotal = 0;
std::int64_t g_barFrom = 0;
std::int64_t g_barTo = 0;

void NoteBarRange(std::int64_t done, std::int64_t total) {
  g_barTotal = 0;
  // Large or negative counts keep to the division.
  if (done < 0 || total <= 0 || total >= (std::int64_t{1} << 56)) return;
  const std::int64_t steps = done * kProgressBarCells / total;
  // ceil(a * total / cells) for a >= 0: the least work done that reaches
  // step a.
  const auto least = [total](std::int64_t a) {
    return (a * total + kProgressBarCells - 1) / kProgressBarCells;
  };
  if (steps >= kProgressBarCells - 1) {
    g_barFrom = least(kProgressBarCells - 1);
    g_barTo = INT64_MAX;
  } else {
    g_barFrom = least(steps);
    g_barTo = least(steps + 1);
  }
  g_barTotal = total;
}

void DrawBar() {
  const std::int64_t done = Progress.ProgressDone;
  const std::int64_t total = Progress.ProgressTotal;
  if (total == g_barTotal && done >= g_barFrom && done < g_barTo) return;
  std::int64_t length = done * kProgressBarCells / total + 1;
  if (length > kProgressBarCells) length = kProgressBarCells;
  NoteBarRange(done, total);
  if (length == Progress.BarLength) return;
  g_display->ShowBar(static_cast<int>(length));
  Progress.BarLength = static_cast<std::int16_t>(length);
}

// Updates the smoothed estimate of the whole pass, in ticks, and returns it.
std::int64_t SmoothEstimate(std::int64_t done, std::int64_t total, std::uint32_t ticks) {
  auto estimate = static_cast<std::int64_t>(static_cast<double>(total) / static_cast<double>(done) *
                                            static_cast<double>(ticks));
  if (Progress.SmoothedEstimate != 0) {
    estimate = estimate / 4 + (Progress.SmoothedEstimate * 3) / 4;
  }
  Progress.SmoothedEstimate = estimate;
  return estimate;
}

// The time field's text for an estimate made at `ticks`.
const char* RemainingTimeText(std::int64_t estimate, std::uint32_t ticks) {
  std::int64_t remaining = estimate - ticks;
  const std::int64_t hours = remaining / kTicksPerHour;
  remaining -= hours * kTicksPerHour;
  const std::int64_t minutes = remaining / kTicksPerMinute;
  remaining -= minutes * kTicksPerMinute;
  const auto seconds = static_cast<std::int64_t>(static_cast<double>(remaining) / 18.2);
  // Taken as 16-bit unsigned numbers, negative parts are out of range too.
  const auto inRange = [](std::int64_t part) { return static_cast<std::uint16_t>(part) <= 59; };
  if (!inRange(hours) || !inRange(minutes) || !inRange(seconds)) return kNoTime;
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

// The latest estimate of the pass and the tick count it was made at; the
// text is made from them only when someone asks for it.
bool g_haveEstimate = false;
std::int64_t g_estimate = 0;
std::uint32_t g_estimateTicks = 0;
// The display has been told of an estimate it has not asked for yet.
bool g_timeAnnounced = false;

}  // namespace

const char* ProgressTimeText(std::int64_t done, std::int64_t total, std::uint32_t ticks) {
  return RemainingTimeText(SmoothEstimate(done, total, ticks), ticks);
}

const char* ProgressShownTime() {
  g_timeAnnounced = false;
  return g_haveEstimate ? RemainingTimeText(g_estimate, g_estimateTicks) : kNoTime;
}

void SetProgressDisplay(ProgressDisplay* display) { g_display = display; }

void ProgressBegin() {
  if (g_display != nullptr) g_display->Begin();
  Progress.ProgressDone = 0;
  Progress.ProgressTotal = 0;
  Progress.BarLength = -1;
  Progress.SmoothedEstimate = 0;
  g_haveEstimate = false;
  g_barTotal = 0;
  g_timeAnnounced = false;
  Progress.TotalPending = false;
  ToneState.TickCount.store(0);
}

void ProgressUpdate() {
  if (RunState.AbortRequested) return;
  if (Progress.ProgressTotal == 0) {
    if (Progress.TotalPending) PollKeyboard();
    return;
  }
  PollKeyboard();
  if (g_display == nullptr) return;
  if (Progress.ProgressDone > 0) {
    // The smoothing needs every estimate; the text only the one shown.
    g_estimateTicks = ToneState.TickCount.load();
    g_estimate = SmoothEstimate(Progress.ProgressDone, Progress.ProgressTotal, g_estimateTicks);
    g_haveEstimate = true;
    if (!g_timeAnnounced) {
      g_timeAnnounced = true;
      g_display->TimeChanged();
    }
  }
  DrawBar();
}

void ProgressHide() {
  if (g_display != nullptr) g_display->Hide();
}

void ResetProgress() {
  Progress = ProgressRecord{};
  g_display = nullptr;
  g_barTotal = g_barFrom = g_barTo = 0;
  g_haveEstimate = false;
  g_estimate = 0;
  g_estimateTicks = 0;
  g_timeAnnounced = false;
}

}  // namespace vdx
