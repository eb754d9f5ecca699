// The progress meter of every long pass: a 50-cell bar and a remaining-time
// estimate in the progress window. It is also the only place that looks at
// the keyboard during a pass: Esc asks the pass to stop, any other key is
// answered with the warning tone.
#ifndef VDX_DETECT_PROGRESS_METER_H_
#define VDX_DETECT_PROGRESS_METER_H_

#include <cstdint>

namespace vdx {

struct ProgressRecord {
  std::int64_t ProgressDone = 0;   // work units done in the current pass
  std::int64_t ProgressTotal = 0;  // units expected; 0 keeps the meter idle
  std::int64_t SmoothedEstimate = 0;
  std::int16_t BarLength = -1;
};
extern ProgressRecord Progress;

// Starts a pass: dotted bar, "--:--:--", window shown on top, counts and the
// tick count reset.
void ProgressBegin();
// Looks at the keyboard, then redraws the time estimate and the bar for the
// work done so far. Does nothing while the total is 0 or an abort is pending.
void ProgressUpdate();
// Hides the progress window.
void ProgressHide();

// The remaining time for the given counts, as the time field shows it
// ("00:00:30", or "--:--:--" when it is out of range). Updates the smoothed
// estimate.
const char* ProgressTimeText(std::int64_t done, std::int64_t total, std::uint32_t ticks);

}  // namespace vdx

#endif  // VDX_DETECT_PROGRESS_METER_H_
