// Inside platform/screen/: the hooks that tie the window kit and the console
// together, and the screen's fresh start. Nothing outside this folder
// includes this, test support excepted.
#ifndef VDX_PLATFORM_SCREEN_VIDEO_INTERNAL_H_
#define VDX_PLATFORM_SCREEN_VIDEO_INTERNAL_H_

namespace vdx {

// ---- Console ----------------------------------------------------------------

// Switches console output between the screen (the window kit is up) and
// standard output. Entering the screen resets the console window to the whole
// screen and the cursor to its top-left corner; both directions assume the
// terminal's colours are the defaults again. Called by KitSetup/KitShutdown.
void ConsoleEnterScreenMode();
void ConsoleLeaveScreenMode();
bool ConsoleInScreenMode();

// The hardware cursor: shown or hidden at the console's cursor position.
// While it is shown, every console cursor move is passed to the backend.
// Called by CursorOn/CursorOff and KitSetup.
void ConsoleSetCursorVisible(bool visible);
bool ConsoleCursorVisible();
// The console cursor as a 0-based screen position.
void ConsoleCursorScreenPosition(int& row, int& col);

// Puts the terminal back in its default colours when coloured console text
// left it otherwise (standard-output mode only). For the exit path, so that
// the shell does not go on in the program's last colour: once the console
// has sent a colour, it is the finisher ProgramExit runs (SetStdoutFinisher).
void ConsoleFinishOutput();

// Whether console output in standard-output mode treats standard output as a
// terminal (colour and cursor sequences): -1 asks the backend (the default),
// 0 and 1 force the answer. For tests of the terminal path.
void ConsoleForceStdoutTerminal(int terminal);

// ---- Fresh start ------------------------------------------------------------

// The window kit as before KitSetup: no windows, not up, colours unmapped.
// The backend is not called (it may be gone already).
void KitForget();
// The console as at program start: standard-output mode at row 1, column 1,
// attribute 0x07, whole-screen window, cursor shown, no forced terminal.
void ConsoleReset();
// Both, an empty host path row and a blank screen: what installing a fresh
// test backend does, so that every test starts from a new program's state.
void ResetScreenState();

}  // namespace vdx

#endif  // VDX_PLATFORM_SCREEN_VIDEO_INTERNAL_H_
