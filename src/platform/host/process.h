// Process services: start-up of the platform, exit routines and exit.
#ifndef VDX_PLATFORM_HOST_PROCESS_H_
#define VDX_PLATFORM_HOST_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

namespace vdx {

enum class PlatformStart {
  kRun,      // go on with the program's own options left in `args`
  kHelp,     // --help: print the program's usage, then PlatformHelpText()
  kVersion,  // --version: print the banner
  kError,    // `message` says what is wrong; exit with status 1
};

// Takes the platform options (those beginning with "--") out of `args`,
// which holds the arguments after the program name, maps the drives, picks
// the backend (the test backend when one is installed; else terminal when
// standard input and output are both terminals, else headless), and sets up
// signals and the tick source. Must run before any other platform call.
//
//   --drive=X:DIR (or --drive X:DIR)  map drive X (C to Z) to host directory DIR
//   --mono      report a monochrome display
//   --quiet     keep the speaker silent, and a run without a terminal
//               silent unless it fails, warns or asks
//   --memory=N  limit the program's allocations to N bytes
//   --host-list=FILE, --json=FILE  host files written with every report
//   --min-size=N, --max-size=N, --exclude=PATTERN, --no-empty  scan filters
//               (scan_filters.h)
//   --trash=DIR, --link=hard|reflink, --keep=RULES, --act=delete|link|reflink,
//   --dry-run  the clean-up options (see CleanUpOptions)
//   --help, --version
PlatformStart PlatformInit(std::vector<std::string>& args, std::string& message);

// The lines describing the platform options, for --help.
std::string PlatformHelpText();

// The host paths given with --host-list= and --json=, as given; empty when
// the option was not given.
const std::string& PlatformHostListPath();
const std::string& PlatformJsonPath();

// The clean-up options, as given.
struct CleanUpOptions {
  std::string trashDir;   // --trash=DIR, absolute and without links; empty: delete
  bool reflink = false;   // --link=reflink: L makes copy-on-write clones
  std::string keepRules;  // --keep=RULES, as given; empty: not given
  std::string action;     // --act: "delete", "link" or "reflink"; empty: none
  bool dryRun = false;    // --dry-run
};
const CleanUpOptions& PlatformCleanUp();

// True when --quiet was given: the speaker is silent, and an unattended run
// writes no summary line.
bool PlatformQuiet();

// True when --mono was given or the terminal has fewer than 8 colours.
bool PlatformMonochrome();

// Registers a routine to run at every exit of the program, normal or not,
// in reverse order of registration.
void AtProgramExit(void (*routine)());

// Runs the exit routines, restores the terminal and ends the process. A
// non-zero status with an exit reason set writes the reason to standard
// error once the terminal is restored.
[[noreturn]] void ProgramExit(int status);

// The cores the process may run on (those its CPU affinity allows, as
// `taskset` sets them), at least 1: what a crew of worker threads is sized by.
unsigned UsableCores();

// Writes "vdx: " and `text` as one line to standard error, every control
// character and byte beyond ASCII in it written as \x and two hex digits
// (a byte 0xE9 as \xE9).
void ErrorLine(std::string_view text);
// True when a terminal shows the screen, so that a person sees its questions;
// false when the keys are the bytes of a pipe or a file.
bool ScreenOnTerminal();
// True once a backend is running that shows the screen to nobody (false
// before any backend is).
bool ScreenUnseen();
// A notice the screen shows: when no terminal shows the screen, it is also
// written as an ErrorLine (without its leading blanks), so that a script's
// log says what happened. Blank texts (a cleared line) are not, and neither
// is a text written before in this run (by either of these two calls).
void EchoScreenText(std::string_view text);
// A message of the screen's message line (a stage of the run): written as
// EchoScreenText writes a notice, but only without --quiet.
void EchoStageText(std::string_view text);
// True when --quiet was given and no terminal shows the screen: a run that
// succeeds then writes nothing on standard output or standard error.
bool QuietRun();
// Why the program will end with a non-zero status, for ProgramExit; a later
// call replaces it.
void SetExitReason(std::string_view text);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_PROCESS_H_
