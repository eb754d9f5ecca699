// The program-wide flags and start-up values through which the passes tell
// the run sequence what to do next, and the settings that the options, the
// dialogs and the passes share.
#ifndef VDX_CORE_RUN_STATE_H_
#define VDX_CORE_RUN_STATE_H_

#include <cstdint>
#include <string>

namespace vdx {

// Display adapters as DetectAdapter reports them.
enum AdapterType : std::int16_t {
  kAdapterMonochrome = 1,
  kAdapterCga = 2,
  kAdapterEga = 3,
  kAdapterVga = 4,
};

struct RunStateRecord {
  std::int16_t KeepRunning = 1;      // cleared by Esc in the command loop
  std::int16_t RescanNeeded = 1;     // the catalogue must be rebuilt by a scan
  std::int16_t AbortRequested = 0;   // Esc was pressed during a pass
  std::int16_t MemoryExhausted = 0;  // the pool or the tables could not grow
  std::int16_t CriticalError = 0;    // the critical-error handler ran
  int CurrentDrive = 2;              // drive the next LogToDrive selects (0 = A)
  int StartDrive = 2;
  std::string StartDirectory;  // e.g. "C:\DOCS"
  std::int16_t DisplayAdapter = kAdapterVga;
  // A list file was named on the command line: the run scans, writes the
  // list and leaves by itself (until Esc during a pass hands it to the user).
  std::int16_t UnattendedRun = 0;
  // The output dialog wrote the list file whole.
  std::int16_t ListWritten = 0;
  // The last list file the output dialog began to write was left with part
  // of the list: 1 written over (or new), 2 appended to; 0 otherwise.
  std::int16_t ListLeftPartial = 0;
  // The last list file written had a host list or JSON file asked for with
  // it that could not be written.
  std::int16_t HostOutputsFailed = 0;
  // The output dialog found the duplicate list empty after a complete scan:
  // the one reason an unattended run may end normally without a list file.
  std::int16_t NoDuplicatesFound = 0;
  // The first notice of the run: why an unattended run wrote no list file,
  // or why the start failed.
  std::string FirstNotice;
};
extern RunStateRecord RunState;

enum ScanMode : std::int16_t { kModeName = 0, kModeAlias = 1 };

struct ScanSettingsRecord {
  std::int16_t Mode = kModeName;
  // The mode whose grouping pass built the list now shown (Mode may have
  // been switched since, to take effect at the next F5).
  std::int16_t ListMode = kModeName;
  // The scan mask, written only by SetScanMask.
  std::string MaskText = "*.*";
  char MaskName[9] = "????????";
  char MaskExt[4] = "???";
  bool MaskMatchesAll = true;
  // List file name last entered in the output file dialog.
  std::string OutputName;
};
extern ScanSettingsRecord ScanSettings;

// The program's name and version, as the title, the banner and the report
// show them.
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 51;
// " VARDEX - V1.51 ": the main window's title and the report's title line.
std::string ProgramTitle();
// " VDX v1.51 ...": the banner of the exit screen, the usage screen and --version.
std::string ProgramBanner();

}  // namespace vdx

#endif  // VDX_CORE_RUN_STATE_H_
