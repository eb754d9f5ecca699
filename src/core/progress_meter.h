// The progress meter of every long pass: the work done against the work
// expected, shown as a 50-cell bar and a remaining-time estimate by the
// display the screen side installs. It is also the only place that looks at
// the keyboard during a pass: Esc asks the pass to stop, any other key is
// answered with the warning tone.
#ifndef VDX_CORE_PROGRESS_METER_H_
#define VDX_CORE_PROGRESS_METER_H_

#include <cstdint>

namespace vdx {

struct ProgressRecord {
  std::int64_t ProgressDone = 0;   // work units done in the current pass
  std::int64_t ProgressTotal = 0;  // units expected; 0 keeps the meter idle
  std::int64_t SmoothedEstimate = 0;
  std::int16_t BarLength = -1;
  // The total is still being worked out: the meter stays idle but the
  // keyboard is watched, so that Esc stops the pass.
  bool TotalPending = false;
};
extern ProgressRecord Progress;

// Cells of the bar when the whole work is done.
inline constexpr int kProgressBarCells = 50;

// What the meter shows while a pass runs.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // A new pass: an empty bar, no time estimate yet ("--:--:--"), the meter
  // shown on top.
  virtual void Begin() = 0;
  // The estimate changed (it does for every file of a scan). The text is
  // ProgressShownTime(), to be fetched only when it can be seen; until it is
  // fetched, further changes are not told.
  virtual void TimeChanged() = 0;
  // The bar, `cells` long (1 to kProgressBarCells).
  virtual void ShowBar(int cells) = 0;
  virtual void Hide() = 0;
};

// Installs the display the meter draws on; nullptr shows nothing. The
// display is not owned.
void SetProgressDisplay(ProgressDisplay* display);

// Starts a pass: the display begins, counts and the tick count are reset.
void ProgressBegin();
// Looks at the keyboard, then shows the time estimate and the bar for the
// work done so far. Does nothing while the total is 0 (but look at the
// keyboard while the total is pending) or an abort is pending.
void ProgressUpdate();
// Hides the meter.
void ProgressHide();

// Puts the meter back as at start: no display, no pass, no estimate.
void ResetProgress();

// The remaining time for the given counts, as the time field shows it
// ("00:00:30", or "--:--:--" when it is out of range). Updates the smoothed
// estimate.
const char* ProgressTimeText(std::int64_t done, std::int64_t total, std::uint32_t ticks);

// The time field's text for the latest estimate of the current pass, as
// ProgressTimeText gave it when ProgressUpdate made that estimate;
// "--:--:--" before the first. The text lasts until the next call.
const char* ProgressShownTime();

}  // namespace vdx

#endif  // VDX_CORE_PROGRESS_METER_H_
