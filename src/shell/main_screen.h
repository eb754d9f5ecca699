// The main screen: every window through which the program talks to the user,
// the colour map, the static status panel, command panel and list heading,
// and the two ways of telling the user something: a message line and a
// notice box that waits for a key.
#ifndef VDX_SHELL_MAIN_SCREEN_H_
#define VDX_SHELL_MAIN_SCREEN_H_

#include <cstdint>
#include <string>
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

// Creates every window and draws the static screen. Ends the program with
// status 1 when the main window cannot be created.
void BuildMainScreen();

// Replaces the message line with `text`, centred; an empty text clears it.
void ShowMessage(std::string_view text);
// Sounds the warning tone, shows `text` centred in the notice box, waits for
// one key (key script first) and hides the box again.
void ShowNotice(std::string_view text);

// Status panel fields.
void ShowDirCount();
void ShowFileCount();
void ShowDupCount();
void ShowMask();
void ShowMode();
// Writes a directory path into the path field (row 0, column 13, 64 columns);
// a longer path shows its end after "...".
void ShowPath(std::string_view path);
// Blanks the path field in the list colour, as when the list is forgotten.
void BlankPath();

// `text` cut to `width` columns by keeping its end after "...".
std::string FitPathText(std::string_view text, std::size_t width);

}  // namespace vdx

#endif  // VDX_SHELL_MAIN_SCREEN_H_
