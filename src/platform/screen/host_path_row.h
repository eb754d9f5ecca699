// The host rows: on a terminal taller than 25 rows, the rows under the
// 80 x 25 screen name real files, in the terminal's default colours. While
// the list is shown they are the paths of the group under the cursor bar
// (the program gives them as a set of rows); while a file is viewed, one
// row names that file. The rows lie outside the video memory, so the screen
// image is the same with or without them; a terminal of exactly 25 rows
// shows nothing of them.
#ifndef VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
#define VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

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

// Shows `set` under the screen. The highlighted row's path (the first row's
// when none is highlighted) becomes HostPathShown.
void ShowHostRows(HostRowSet set);
// Shows the host path of the file a DOS path names (see DosEntryHostPath)
// as the one row; clears the rows when the path names no existing file or
// directory.
void ShowHostPath(std::string_view dosPath);
// Leaves the rows empty.
void ClearHostPath();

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

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_HOST_PATH_ROW_H_
