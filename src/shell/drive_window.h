// The drive selection window (F2): the present drives four at a time, each
// with its selection state and capacity; Space flips the drive under the bar.
// It reads the keyboard directly, never the key script.
#ifndef VDX_SHELL_DRIVE_WINDOW_H_
#define VDX_SHELL_DRIVE_WINDOW_H_

#include <cstdint>
#include <string>

namespace vdx {

// Opens the window until Enter or Esc and puts the screen back. 1 when the
// selection may have changed (Enter, or any Space before Esc), so that the
// list must be forgotten; 0 after Esc without a toggle.
std::int16_t SelectDrives();

// The 27-character row of a drive: "  Yes       C:     42.1M   ". A capacity
// too wide for the row's decimal megabytes keeps its seven columns with a
// larger unit ("  512.1G", "   16.0T").
std::string FormatDriveRow(int drive);

}  // namespace vdx

#endif  // VDX_SHELL_DRIVE_WINDOW_H_
