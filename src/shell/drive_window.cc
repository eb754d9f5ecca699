#include "shell/drive_window.h"

#include <cstdio>
#include <vector>

#include "catalog/drive_table.h"
#include "core/key_input.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "shell/dialog_images.h"
#include "ui/screen_image.h"

namespace vdx {

namespace {

constexpr int kVisibleRows = 4;
constexpr int kFirstRow = 10;  // screen row of the first drive row, from 0
constexpr int kRowColumn = 26;
constexpr int kRowWidth = 27;

constexpr RawKey kRawDown = 0xFF50;
constexpr RawKey kRawUp = 0xFF48;
constexpr RawKey kRawSpace = ' ';
constexpr RawKey kRawEnter = 13;
constexpr RawKey kRawEsc = 27;

struct DriveView {
  std::vector<int> drives;  // present drives, in letter order
  int first = 0;            // index of the drive on the first row
  int bar = 0;              // row of the cursor bar, 0 to 3
  std::int16_t changed = 0;
  bool open = true;
};

// The capacity in seven columns: decimal megabytes with one decimal while
// they fit, as "%6.1fM" writes them, then in gigabytes, terabytes and on.
std::string FormatCapacity(std::uint64_t bytes) {
  static constexpr char kUnits[] = "MGTPE";
  double value = static_cast<double>(bytes) / 1e6;
  char text[32];
  for (const char unit : std::string_view(kUnits)) {
    if (std::snprintf(text, sizeof text, "%6.1f%c", value, unit) <= 7) return text;
    value /= 1000.0;
  }
  return "*******";
}

// Row colours. On a monochrome display the bar is reverse video and the
// other rows are underlined text (foreground 1, which the backend draws as
// the terminal's underline there).
constexpr std::uint8_t kBarColour = 0x1E, kRowColour = 0x3F;
constexpr std::uint8_t kMonoBarColour = 0x70, kMonoRowColour = 0x11;

void DrawDriveRows(const DriveView& view) {
  const bool monochrome = RunState.DisplayAdapter == kAdapterMonochrome;
  for (int i = 0; i < kVisibleRows; ++i) {
    const bool bar = i == view.bar;
    ConTextAttr(bar ? (monochrome ? kMonoBarColour : kBarColour)
                    : (monochrome ? kMonoRowColour : kRowColour));
    ConGotoXY(kRowColumn + 1, kFirstRow + i + 1);
    const auto index = static_cast<std::size_t>(view.first + i);
    ConPuts(index < view.drives.size() ? FormatDriveRow(view.drives[index])
                                       : std::string(kRowWidth, ' '));
  }
}

// Acts on one key; true when the rows must be drawn again.
bool HandleKey(DriveView& view, RawKey key) {
  const int n = static_cast<int>(view.drives.size());
  switch (key) {
    case kRawDown:
      if (view.bar < kVisibleRows - 1) {
        ++view.bar;
      } else if (view.first + kVisibleRows < n) {
        ++view.first;
      } else {
        return false;
      }
      return true;
    case kRawUp:
      if (view.bar > 0) {
        --view.bar;
      } else if (view.first > 0) {
        --view.first;
      } else {
        return false;
      }
      return true;
    case kRawSpace:
      if (view.first + view.bar < n) {
        DriveTable.DriveFlags[view.drives[static_cast<std::size_t>(view.first + view.bar)]] ^=
            kDriveSelected;
        view.changed = 1;
        return true;
      }
      Tone(kWarningTone);
      return false;
    case kRawEnter:
      view.changed = 1;
      view.open = false;
      return false;
    case kRawEsc:
      view.open = false;
      return false;
    default:
      Tone(kWarningTone);
      return false;
  }
}

}  // namespace

std::string FormatDriveRow(int drive) {
  char row[64];
  std::snprintf(row, sizeof row, "  %3s       %c:   %s   ",
                (DriveTable.DriveFlags[drive] & kDriveSelected) ? "Yes" : "No ",
                static_cast<char>('A' + drive),
                FormatCapacity(DriveTable.DriveBytes[drive]).c_str());
  return row;
}

std::int16_t SelectDrives() {
  DriveView view;
  for (int drive = 2; drive < kDriveCount; ++drive) {
    if (DriveTable.DriveFlags[drive] & kDrivePresent) view.drives.push_back(drive);
  }
  SavedArea saved(DriveWindowImage());
  DrawDriveRows(view);
  while (view.open) {
    if (HandleKey(view, ReadRawKey())) DrawDriveRows(view);
  }
  saved.Restore();
  return view.changed;
}

}  // namespace vdx
