/*
 * Shows how far a long job has come, as a bar and an estimate of the time left, and watches for
 * Esc meanwhile. A job calls ProgressBegin, then sets ProgressTotal, and calls ProgressUpdate as
 * ProgressDone grows; ProgressHide ends it. Bar length and smoothed estimate are kept in Progress
 * between updates, and elapsed time comes from ToneState.TickCount.
 */
#include "detect/progress_meter.h"

#include <cstdio>
#include <string>

#include "core/key_input.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "shell/main_screen.h"

namespace vdx {

ProgressRecord Progress;

namespace {

constexpr int kBarCells = 50;
constexpr int kTimeColumn = 29;
constexpr const char* kNoTime = "--:--:--";
// Ticks in an hour and in a minute at 18.2 ticks a second.
constexpr std::int64_t kTicksPerHour = 65520;
constexpr std::int64_t kTicksPerMinute = 1092;

char g_timeText[16];
std::string g_shownTime;

void ShowTime(const char* text) {
  if (g_shownTime == text) return;
  g_shownTime = text;
  WinPuts(ProgressWindow, 2, kTimeColumn, kColourTimeRemaining, text);
}

// Takes at most one key per call; a key other than Esc is used up and answered with a tone.
void PollKeyboard() {
  if (!KeyWaiting()) return;
  const std::uint16_t word = BiosReadKey();
  if ((word & 0xFF) == 27) {
    RunState.AbortRequested = 1;
    ClearKeyScript();
  } else {
    Tone(kWarningTone);
  }
}

void DrawBar() {
  // The added cell is the bar's tip, there from the start: 25 of 100 gives 12 + 1 = 13, and a
  // finished job's 51 is cut to 50.
  std::int64_t length = Progress.ProgressDone * kBarCells / Progress.ProgressTotal + 1;
  if (length > kBarCells) length = kBarCells;
  if (length == Progress.BarLength) return;
  std::string bar(static_cast<std::size_t>(length - 1), '\xC4');
  bar += '\xB4';
  WinPuts(ProgressWindow, 0, 0, kColourProgressBar, bar);
  Progress.BarLength = static_cast<std::int16_t>(length);
}

}  // namespace

const char* ProgressTimeText(std::int64_t done, std::int64_t total, std::uint32_t ticks) {
  // Needs `done` above zero. With 100 of 400 done after 182 ticks the whole job is put at 728,
  // leaving 546 ticks, "00:00:30".
  auto estimate = static_cast<std::int64_t>(static_cast<double>(total) / static_cast<double>(done) *
                                            static_cast<double>(ticks));
  if (Progress.SmoothedEstimate != 0) {
    // Zero means no earlier estimate; after one of 800, a new 728 counts a quarter: 182 + 600 =
    // 782.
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
  // The next call overwrites this buffer.
  return g_timeText;
}

void ProgressBegin() {
  WinPuts(ProgressWindow, 0, 0, kColourNotice, std::string(kBarCells, '\xFA'));
  // Forgotten so that the dashes are drawn even if they were the last text shown.
  g_shownTime.clear();
  ShowTime(kNoTime);
  WinPuts(ProgressWindow, 1, 12, kColourNotice, std::string(25, ' '));
  WinShow(ProgressWindow, 1, 0);
  Progress.ProgressDone = 0;
  Progress.ProgressTotal = 0;
  // Matches no real length, so the first DrawBar draws.
  Progress.BarLength = -1;
  Progress.SmoothedEstimate = 0;
  ToneState.TickCount.store(0);
}

void ProgressUpdate() {
  // A zero total would divide by zero in DrawBar.
  if (Progress.ProgressTotal == 0 || RunState.AbortRequested) return;
  PollKeyboard();
  if (Progress.ProgressDone > 0) {
    ShowTime(ProgressTimeText(Progress.ProgressDone, Progress.ProgressTotal,
                              ToneState.TickCount.load()));
  }
  DrawBar();
}

void ProgressHide() { WinShow(ProgressWindow, 0, 0); }

}  // namespace vdx
