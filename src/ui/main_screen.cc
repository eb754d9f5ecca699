#include "ui/main_screen.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "ui/fit_text.h"
#include "ui/help_text.h"
#include "ui/screen_reports.h"

namespace vdx {

int MainWindow = -1;
int MessageWindow = -1;
int ListWindow = -1;
int HelpWindow = -1;
int NoticeWindow = -1;
int ProgressWindow = -1;
int PromptWindow = -1;

namespace {

struct ColourEntry {
  int index;
  std::uint8_t colour;
  std::uint8_t monochrome;
};

// The colour map, in the order it is set: the three colours that differ on a
// monochrome display first.
constexpr std::array<ColourEntry, 17> kColourMap = {{
    {kColourCursorBar, 0x1E, 0x70},
    {kColourBarOnMarked, 0x9E, 0xF0},
    {kColourMarked, 0xDE, 0xDF},
    {kColourListLine, 0x57, 0x57},
    {kColourStatusValue, 0x5F, 0x5F},
    {kColourMainBorder, 0x5F, 0x5F},
    {kColourMainText, 0x70, 0x70},
    {kColourPrompt, 0x60, 0x60},
    {kColourCommandKey, 0x71, 0x71},
    {kColourStatusLabel, 0x5E, 0x5E},
    {kColourNoticeText, 0x0C, 0x0C},
    {kColourNotice, 0x4F, 0x4F},
    {kColourMessage, 0x74, 0x74},
    {kColourProgressBar, 0x4D, 0x4D},
    {kColourTimeRemaining, 0x4E, 0x4E},
    {kColourDivider, 0x75, 0x75},
    {kColourPath, 0x5B, 0x5B},
}};

constexpr int kMainCols = 78;
constexpr int kPathColumn = 13;
constexpr std::size_t kPathWidth = 64;
constexpr int kFigureColumn = 35;
constexpr int kFigureWidth = 10;

struct Label {
  int col;
  const char* text;
};

// The status panel's label lines: rows 0 to 3 of the main window.
struct LabelLine {
  Label labels[6];
};
constexpr LabelLine kStatusLabels[4] = {
    {{{0, "Path"}, {11, ":"}}},
    {{{0, "Directories:"}, {18, "1"}, {22, "Disk total :"}, {61, "Disk:"}}},
    {{{0, "Files"}, {11, ":"}, {18, "0"}, {22, "Disk free"}, {33, ":"}, {61, "Mask:"}}},
    {{{0, "Duplicates :"}, {18, "0"}, {22, "Disk dups"}, {33, ":"}, {46, "of"}, {61, "Mode:"}}},
};

struct Command {
  const char* key;
  const char* text;
};
constexpr Command kCommands[] = {
    {" F1 -", "Detailed help info"},  {" F2 -", "Select drive(s)"},
    {" F3 -", "Select scan mask"},    {" F4 -", "Toggle scan mode"},
    {" F5 -", "Begin processing"},    {" F6 -", "Mark first file"},
    {" F7 -", "Compare to first"},    {" F8 -", "Delete file/tags"},
    {" F9 -", "Output list to file"}, {" F10-", "View current file"},
    {" Tt -", "Toggle file tag"},     {" Uu -", "Untag all files"},
    {"^C-Z-", "Drive statistics"},    {" Esc-", "Exit program"},
};

constexpr const char* kListHeading = "  File Name       Time     Date       Size    Group";

std::string LabelRow(const LabelLine& row) {
  std::string line(kMainCols, ' ');
  for (const Label& label : row.labels) {
    if (label.text == nullptr) continue;
    std::string_view text = label.text;
    line.replace(static_cast<std::size_t>(label.col), text.size(), text);
  }
  return line;
}

void WriteStatusLabels() {
  for (int row = 0; row < 4; ++row) {
    WinPuts(MainWindow, row, 0, kColourStatusLabel, LabelRow(kStatusLabels[row]));
  }
  WinPuts(MainWindow, 4, 0, kColourDivider, std::string(kMainCols, '\xDF'));
}

void WriteCommandPanel() {
  const std::string rule(8, '\xCD');
  WinPuts(MainWindow, 7, 0, kDefaultColour, rule + " COMMANDS " + rule);
  WinPuts(MainWindow, 8, 0, kColourCommandKey, "   Home End PgUp PgDn \x12");
  int row = 9;
  for (const Command& command : kCommands) {
    WinPuts(MainWindow, row, 0, kColourCommandKey, command.key);
    WinPrintf(MainWindow, row, 6, kDefaultColour, "%-20s", command.text);
    ++row;
  }
}

void BuildHelpWindow() {
  HelpWindow = WinCreate(kHelpLineCount, 76, kColourMainText, 0);
  WinSetView(HelpWindow, 21, 76, 0, 0);
  WinPlace(HelpWindow, 2, 2);
  WinSetBorder(HelpWindow, kColourStatusValue, kBorderDoubleHorizontal);
  WinSetTitle(HelpWindow, kTitleBottom, kTitleCentred, kColourStatusValue,
              "[ PGUP-PGDN-HOME-END  \x18 and \x19       ESC to exit help ]");
  for (int i = 0; HelpText[i] != nullptr; ++i) {
    WinPuts(HelpWindow, i, 0, kDefaultColour, HelpText[i]);
  }
}

// The path field as the walk leaves it, held back until the screen is drawn
// or read: the walk writes it for every directory it enters and leaves.
// Each write covers the field from its start, in the path colour, so
// putting its first `written` cells on the screen does what all the writes
// since the last time would have done.
struct HeldPath {
  char text[kPathWidth];
  std::size_t written = 0;
};
HeldPath g_heldPath;

// Holds the field's text for `path` ("..." and its end when it is longer
// than the field), blanked to the field's end when `padded`.
void HoldPath(std::string_view path, bool padded) {
  if (MainWindow < 0) return;
  std::size_t length = path.size();
  if (length <= kPathWidth) {
    std::memcpy(g_heldPath.text, path.data(), length);
  } else {
    std::memcpy(g_heldPath.text, "...", 3);
    std::memcpy(g_heldPath.text + 3, path.data() + length - (kPathWidth - 3), kPathWidth - 3);
    length = kPathWidth;
  }
  if (padded) {
    std::memset(g_heldPath.text + length, ' ', kPathWidth - length);
    length = kPathWidth;
  }
  if (g_heldPath.written == 0) VideoChanged();
  g_heldPath.written = std::max(g_heldPath.written, length);
}

// The counts are "% 6d" from column 13; a larger count may take the blanks up
// to column 21, before "Disk total", and beyond that is shortened.
void ShowCount(int row, std::uint32_t count) {
  const std::string text = BlankNumber(count, 6);
  WinPuts(MainWindow, row, 13, kColourStatusValue, text.size() > 9 ? FitCount(count, 9) : text);
}

}  // namespace

void BuildMainScreen() {
  InstallScreenReports();
  g_heldPath.written = 0;
  MessageWindow = WinCreate(1, kMainCols, kColourMessage, 0);
  WinPlace(MessageWindow, 6, 1);
  ShowMessage("  Now making internal preparations.  Please wait a moment.");

  const bool monochrome = RunState.DisplayAdapter == kAdapterMonochrome;
  for (const ColourEntry& entry : kColourMap) {
    KitSetColor(entry.index, monochrome ? entry.monochrome : entry.colour);
  }

  BuildHelpWindow();

  MainWindow = WinCreate(23, kMainCols, kColourMainText, 0);
  if (MainWindow < 0) {
    KitShutdown();
    StdoutWrite("Window unit initialization failure.  Program aborted.\r\n");
    SetExitReason("Window unit initialization failure.  Program aborted.");
    ProgramExit(1);
  }
  WinPlace(MainWindow, 1, 1);
  WinSetBorder(MainWindow, kColourMainBorder, kBorderSingle);
  WinSetTitle(MainWindow, kTitleTop, kTitleCentred, kColourMainBorder, ProgramTitle());

  WriteCommandPanel();
  WinPuts(MainWindow, 6, 26, kDefaultColour, kListHeading);
  WriteStatusLabels();
  ShowMode();
  ShowMask();

  ListWindow = WinCreate(16, 52, kColourListLine, 0);
  WinPlace(ListWindow, 8, 27);

  NoticeWindow = WinCreate(5, 60, kColourNoticeText, 0);
  WinPlace(NoticeWindow, 10, 10);
  WinSetBorder(NoticeWindow, kColourNotice, kBorderDouble);
  WinSetTitle(NoticeWindow, kTitleBottom, 0, kColourNotice, "[ Hit any key to continue ]");

  ProgressWindow = WinCreate(3, 50, kColourNotice, 0);
  WinPlace(ProgressWindow, 11, 14);
  WinSetBorder(ProgressWindow, kColourNotice, kBorderSingle);
  WinSetTitle(ProgressWindow, kTitleTop, kTitleCentred, kColourNotice, "[ Progress ]");
  WinSetTitle(ProgressWindow, kTitleBottom, kTitleCentred, kColourNotice, "[ Hit Esc to abort ]");
  WinPuts(ProgressWindow, 2, 12, kColourTimeRemaining, "Time remaining - ");

  PromptWindow = WinCreate(3, 60, kColourPrompt, 0);
  WinPlace(PromptWindow, 10, 10);
  WinSetBorder(PromptWindow, kColourPrompt, kBorderSingle);

  ShowMessage("");
  WinShow(MainWindow, 1, 0);
  WinShow(ListWindow, 1, 0);
}

void ShowDirCount() { ShowCount(1, Catalogue.DirCount); }

void ShowFileCount() { ShowCount(2, Catalogue.FileCount); }

void ShowDupCount() { ShowCount(3, Catalogue.DupCount); }

// Only 11 columns are left from column 67 to the window's edge, so a mask of
// the full 12 characters starts one column earlier, in the blank after
// "Mask:".
void ShowMask() {
  const std::string& mask = ScanSettings.MaskText;
  if (mask.size() >= 12) {
    WinPrintf(MainWindow, 2, 66, kColourStatusValue, "%.12s", mask.c_str());
  } else {
    WinPrintf(MainWindow, 2, 66, kColourStatusValue, " %-11s", mask.c_str());
  }
}

void ShowMode() {
  WinPuts(MainWindow, 3, 67, kColourStatusValue,
          ScanSettings.Mode == kModeAlias ? "ALIAS" : "NAME ");
}

void ShowPath(std::string_view path) { HoldPath(path, true); }

void ShowWalkPath(std::string_view path) { HoldPath(path, false); }

void ShowHeldPath() {
  if (g_heldPath.written == 0) return;
  const std::string_view text(g_heldPath.text, g_heldPath.written);
  g_heldPath.written = 0;
  WinPuts(MainWindow, 0, kPathColumn, kColourPath, text);
}

// Covers the whole field: nothing held is left to show.
void BlankPath() {
  g_heldPath.written = 0;
  WinPrintf(MainWindow, 0, kPathColumn, kColourListLine, "%-64s", "");
}

void ShowDiskFigures() {
  WinPuts(MainWindow, 1, kFigureColumn, kColourStatusValue,
          FitFigure(DiskStats.DiskTotalBytes, kFigureWidth));
  WinPuts(MainWindow, 2, kFigureColumn, kColourStatusValue,
          FitFigure(DiskStats.DiskFreeBytes, kFigureWidth));
  WinPutc(MainWindow, 1, 67, kColourStatusValue,
          static_cast<std::uint8_t>('A' + RunState.CurrentDrive));
}

void ShowDupFigures(std::uint64_t driveBytes, std::uint64_t allBytes) {
  // "Disk dups : <drive> of <all>": one form for both, so that they compare.
  std::string drive;
  std::string all;
  FitFigurePair(driveBytes, allBytes, kFigureWidth, drive, all);
  WinPuts(MainWindow, 3, kFigureColumn, kColourStatusValue, drive);
  WinPuts(MainWindow, 3, 49, kColourStatusValue, all);
}

}  // namespace vdx
