// The display: what the backends (terminal, headless, test) show, and how
// the screen side above the host reaches them. The video memory is 80 x 25
// cells of two bytes each, laid out row by row like the PC's colour text
// memory: byte 0 of a cell is a code page 437 character, byte 1 its
// attribute (low nibble foreground, bits 4-6 background, bit 7 blink). The
// window kit, the console and direct writers (platform/screen/) write it;
// the active backend draws it, and on a terminal taller than 25 rows the
// host path rows under it.
#ifndef VDX_PLATFORM_HOST_DISPLAY_H_
#define VDX_PLATFORM_HOST_DISPLAY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kVideoBytes = kScreenRows * kScreenCols * 2;  // 4000

// ---- Video memory -----------------------------------------------------------

// The 4000 bytes of the screen. Callers that write through this pointer
// directly must call VideoChanged() afterwards.
std::uint8_t* VideoMemory();

// Marks the screen as changed. The backend redraws it at the next key wait, and
// during long passes at most every 50 ms.
void VideoChanged();

// Text that the program keeps back until it can be seen (counts that change
// for every file of a scan) is written into the screen by one hook: the
// backends run it before they draw, and the screen's readers before they
// read. The program calls VideoChanged() when it keeps something back, so
// that a drawing comes due. nullptr removes the hook.
using VideoFlushHook = void (*)();
void SetVideoFlushHook(VideoFlushHook hook);
// Runs the hook, if any (not again from inside itself).
void VideoFlush();

// True when the video memory changed since the last call (VideoChanged was
// called), and clears the mark. A backend calls this when it considers
// drawing: true means it must draw. Safe to call from any thread.
bool TakeVideoDirty();
// The mark without clearing it.
bool VideoDirty();

// ---- Rows under the screen -------------------------------------------------

// On a terminal taller than 25 rows, the rows under the screen show host
// paths: one row for the file under the bar, or a set of them (a group's
// members). The program sets them; the backends lay them out and draw them.

// One row: a host path (raw bytes, shown as HostPathRowText shows it)
// between two short marks the program chooses (UTF-8 text, kept whole when
// the path is shortened). A highlighted row is drawn in reverse video.
struct HostRow {
  std::string lead;
  std::string hostPath;
  std::string tail;
  bool highlighted = false;
};

// Rows to show under the screen, in order. When the terminal has fewer rows
// than the set (counting `notGiven`, rows of the list the program left
// out), the last row shown is `moreText` of the number not shown, and the
// rows shown are the first ones, or those that end with the highlighted one.
struct HostRowSet {
  std::vector<HostRow> rows;
  std::uint64_t notGiven = 0;
  std::function<std::string(std::uint64_t hidden)> moreText;
};

// Shows `set` under the screen; marks the screen changed when it differs
// from what is shown. The highlighted row's path (the first row's when none
// is highlighted) becomes HostPathShown.
void ShowHostRows(HostRowSet set);

// The host path of the file the rows point at, raw bytes; empty when they
// show none.
const std::string& HostPathShown();

// One terminal row as drawn: UTF-8 text no wider than the terminal.
struct HostRowLine {
  std::string text;
  bool highlighted = false;
};
// The `count` rows under the screen of a terminal `width` columns wide, for
// what is shown now: rows past the set are empty.
std::vector<HostRowLine> LayOutHostRows(int count, int width);

// What a row of a terminal `width` columns wide shows for `hostPath`, as
// UTF-8: the path with each byte that is not part of valid UTF-8 and each
// control or unprintable character as U+FFFD (so that no name can send
// anything but text to the terminal), and, when that is wider than `width`
// columns, its end after "…". Needs a UTF-8 locale for character widths.
std::string HostPathRowText(std::string_view hostPath, int width);
// A whole row: its lead, its path shortened to the columns left, its tail.
std::string HostRowText(const HostRow& row, int width);

// ---- The active backend, for the screen side --------------------------------

// Takes over the display for the window kit; false when it cannot.
bool OpenDisplay();
// Gives the display back (the screen cleared, cursor visible).
void CloseDisplay();
// The hardware cursor, shown or hidden at a screen position (0-based).
void SetDisplayCursor(bool visible, int row, int col);
// Rings the terminal's bell.
void RingBell();

// Standard output, as the console writes it outside the window kit.
bool HostStdoutIsTerminal();
void HostWriteStdout(std::string_view text);
// The routine ProgramExit runs after the exit routines, before the backend
// ends the process, to leave standard output in the terminal's own colours
// (the console sets it once it has written there); null for none.
void SetStdoutFinisher(void (*finish)());

// The active backend's PresentIfDue, when the video memory changed; cheap
// enough for every write and read of a file.
void PresentIfDue();

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_DISPLAY_H_
