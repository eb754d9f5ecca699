// The command line: /d= drives, /m= mode, /f= mask and /l= list file. A list
// file turns the run into an unattended one, scripted as keystrokes.
#ifndef VDX_FRAME_OPTIONS_H_
#define VDX_FRAME_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace vdx {

// Makes Ctrl-C, Ctrl-Break and critical errors harmless, probes the drives
// and applies the options (the arguments after the program name, platform
// options already taken out). Returns when every argument was accepted;
// otherwise ends the program with status 1.
void ParseOptions(std::vector<std::string>& args);

// Shows the usage screen with `message` (possibly empty) and ends the program
// with status 1.
[[noreturn]] void ShowUsage(std::string_view message);

// The usage lines, as the usage screen and --help show them.
std::string UsageText();

// Selects the drives named by the letters of `text`; the first letter first
// clears every selection. A text without letters changes nothing.
void SelectDrivesFromList(std::string_view text);

void BreakHandler();
void CriticalErrorHandler();

}  // namespace vdx

#endif  // VDX_FRAME_OPTIONS_H_
