// The main screen: every window through which the program talks to the user,
// the colour map, the static status panel, command panel and list heading,
// and the writers of the status panel's fields.
#ifndef VDX_UI_MAIN_SCREEN_H_
#define VDX_UI_MAIN_SCREEN_H_

#include <cstdint>
#include <string_view>

namespace vdx {

// Window handles, created once by BuildMainScreen.
extern int MainWindow;
extern int MessageWindow;
extern int ListWindow;
extern int HelpWindow;
extern int NoticeWindow;
extern int ProgressWindow;
extern int PromptWindow;

// Logical colours.
enum Colour : int {
  kColourListLine = 1,
  kColourStatusValue = 2,
  kColourMainBorder = 3,
  kColourMainText = 4,
  kColourMessage = 5,
  kColourPrompt = 7,
  kColourBarOnMarked = 8,
  kColourProgressBar = 9,
  kColourStatusLabel = 10,
  kColourCursorBar = 11,
  kColourNotice = 12,
  kColourNoticeText = 14,
  kColourCommandKey = 15,
  kColourMarked = 16,
  kColourPath = 61,
  kColourDivider = 62,
  kColourTimeRemaining = 63,
};

// Installs the screen's reports (messages, progress, catalogue, walk and
// drive statistics), creates every window and draws the static screen. Ends
// the program with status 1 when the main window cannot be created.
void BuildMainScreen();

// Status panel fields.
void ShowDirCount();
void ShowFileCount();
void ShowDupCount();
void ShowMask();
void ShowMode();
// Writes a directory path into the path field (row 0, column 13, 64 columns);
// a longer path shows its end after "...".
void ShowPath(std::string_view path);
// Writes the walk's current directory into the path field without padding:
// a deeper level's longer path stays until the walk comes back and ShowPath
// writes over it.
void ShowWalkPath(std::string_view path);
// The two above write for every directory of a scan: the field is held back
// and put on the screen by this, which the screen's flush hook calls.
void ShowHeldPath();
// Blanks the path field in the list colour, as when the list is forgotten.
void BlankPath();
// Disk total, disk free and the drive letter, from DiskStats and
// RunState.CurrentDrive.
void ShowDiskFigures();
// Disk dups: the duplicates' bytes on the shown drive and on all drives.
void ShowDupFigures(std::uint64_t driveBytes, std::uint64_t allBytes);

}  // namespace vdx

#endif  // VDX_UI_MAIN_SCREEN_H_
