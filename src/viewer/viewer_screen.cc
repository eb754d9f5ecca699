/*
 * Paints the viewer from the shared ViewerState record. Text lines are expanded one at a time into
 * an 80-byte row and stored as character/attribute pairs in video memory, while the status fields,
 * path and progress bar go through the console. Video memory and images count rows and columns
 * from 0, ConGotoXY from 1. The option functions change state without drawing, so DrawText and
 * DrawStatus must follow for a key to show.
 */
#include "viewer/viewer_screen.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "viewer/viewer_images.h"
#include "viewer/viewer_state.h"

namespace vdx {
namespace {

constexpr std::uint8_t kTextAttr = 0x1E;
constexpr std::uint8_t kStatusAttr = 0x70;
constexpr std::uint8_t kBarAttr = 0x4D;
constexpr int kPathColumn = 38;
constexpr int kPathWidth = 41;

// Kept apart from ViewerState.tabWidth, whose 2 means no expansion; resetting the record leaves
// this as it was. It must not be 0, since ExpandLine divides by it.
int g_tabStop = 8;

// Display columns hshift .. hshift + 79 of one line into `row`.
void ExpandLine(const std::uint8_t* bytes, int length, std::uint8_t* row) {
  const ViewerStateRecord& s = ViewerState;
  const bool strip = (s.viewOptions & kShowHighBit) == 0;
  const int left = s.hshift;
  if (s.viewOptions & kNoTabs) {
    for (int i = left, c = 0; i < length && c < kScreenCols; ++i, ++c) {
      row[c] = strip ? bytes[i] & 0x7F : bytes[i];
    }
    return;
  }
  const int right = left + kScreenCols;
  int col = 0;
  for (int i = 0; i < length && col < right; ++i) {
    const std::uint8_t byte = strip ? bytes[i] & 0x7F : bytes[i];
    if (byte == '\t') {
      // Moves to the next multiple of the width: at 8, column 5 goes to 8 and column 8 to 16. The
      // cells passed over keep the blanks DrawText filled in.
      col = (col / g_tabStop + 1) * g_tabStop;
    } else {
      if (col >= left) row[col - left] = byte;
      ++col;
    }
  }
}

}  // namespace

void SetTabStops(int width) { g_tabStop = width; }

void DrawText() {
  const ViewerStateRecord& s = ViewerState;
  std::uint8_t* video = VideoMemory();
  for (int r = 0; r < kTextRows; ++r) {
    std::uint8_t row[kScreenCols];
    std::memset(row, ' ', sizeof row);
    const int e = s.topLine + r;
    if (e < s.lineCount) {
      const LineEntry& line = s.LineIndex[e];
      ExpandLine(s.block + line.start, line.length, row);
    }
    std::uint8_t* cells = video + (r + 1) * kScreenCols * 2;
    for (int c = 0; c < kScreenCols; ++c) {
      cells[2 * c] = row[c];
      cells[2 * c + 1] = kTextAttr;
    }
  }
  VideoChanged();
}

std::string LineNumberText(std::uint64_t lineNo) {
  char text[24];
  if (lineNo <= 999999999) {
    std::snprintf(text, sizeof text, "%" PRIu64, lineNo);
  } else {
    static constexpr char kUnits[] = "KMGT";
    int unit = 0;
    lineNo /= 1000;
    // The division above already stands for K. The largest 64-bit number takes three more and ends
    // as 18446744T, the last unit in the table.
    while (lineNo > 99999999) {
      lineNo /= 1000;
      ++unit;
    }
    std::snprintf(text, sizeof text, "%" PRIu64 "%c", lineNo, kUnits[unit]);
  }
  // Nine columns: the field and the two blanks behind it, which a number of
  // eight or nine digits runs into; a shorter number drawn after it blanks
  // them again.
  std::string field = text;
  field.resize(9, ' ');
  return field;
}

void DrawStatus() {
  ViewerStateRecord& s = ViewerState;
  ConTextAttr(kStatusAttr);
  ConGotoXY(10, 1);
  ConPuts(LineNumberText(s.lineNo));
  ConGotoXY(25, 1);
  ConPrintf("%-5d", s.hshift + 1);
  if (s.statusDirty) {
    s.statusDirty = false;
    ConGotoXY(2, 25);
    ConPuts(s.viewOptions & kShowHighBit ? "      " : "NoHigh");
    ConGotoXY(9, 25);
    ConPuts(s.tabWidth == 2 ? "NoTabs" : s.tabWidth == 4 ? "Tab 4 " : "Tab 8 ");
  }
}

void ShowViewedPath(std::string_view path) {
  ConTextAttr(kStatusAttr);
  ConGotoXY(kPathColumn + 1, 1);
  if (path.size() > kPathWidth) {
    ConPuts("...");
    ConPuts(path.substr(path.size() - (kPathWidth - 3)));
  } else {
    ConPuts(path);
  }
}

void NextTabSetting() {
  ViewerStateRecord& s = ViewerState;
  // From 8, 16 & 12 gives 0, which selects NoTabs and width 2; from 2 it gives 4, and from 4 it
  // gives 8.
  s.tabWidth = static_cast<std::uint16_t>((s.tabWidth * 2) & 12);
  if (s.tabWidth == 0) {
    s.viewOptions |= kNoTabs;
    s.tabWidth = 2;
  } else {
    SetTabStops(s.tabWidth);
    s.viewOptions &= static_cast<std::uint16_t>(~kNoTabs);
  }
  s.statusDirty = true;
}

void ToggleHighBit() {
  ViewerState.viewOptions ^= kShowHighBit;
  ViewerState.statusDirty = true;
}

void ShowViewerHelp() { PutImage(ViewerHelpBox(), 3, 18); }

void ShowEndProgress() { PutImage(EndProgressBox(), 11, 24); }

// A length of 0 takes the first branch, so nothing is divided by it. Position 10 of 30 gives ten
// line cells and the end mark; 29 is the limit because the mark needs the thirtieth cell.
void DrawEndProgress(std::uint64_t blockPos, std::uint64_t fileLength) {
  // A file that grew while it is viewed must not push the bar out of its box.
  const std::uint64_t n =
      blockPos >= fileLength ? 29 : std::min<std::uint64_t>(blockPos * 30 / fileLength, 29);
  ConTextAttr(kBarAttr);
  ConGotoXY(26, 13);
  ConPuts(std::string(n, '\xC4') + '\xB4');
  ConTextAttr(kStatusAttr);
}

}  // namespace vdx
