#include "frame/run_sequence.h"

#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/directory_walk.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "detect/content_groups.h"
#include "detect/gap_sort.h"
#include "detect/late_looks.h"
#include "detect/name_groups.h"
#include "frame/options.h"
#include "platform/platform.h"
#include "shell/command_loop.h"
#include "shell/unattended_clean.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

constexpr std::uint16_t kStartTone = 3000;

// The exit screen: the kit closed, the screen cleared and the banner centred
// on the top line, the cursor two rows below it.
// A quiet run without a terminal writes nothing on standard output.
void ShowExitScreen() {
  KitShutdown();
  if (QuietRun()) return;
  ConWindow(1, 1, 80, 25);
  ConTextAttr(0x0F);
  ConClrScr();
  const std::string banner = ProgramBanner();
  ConTextAttr(0x1F);
  ConGotoXY((80 - static_cast<int>(banner.size())) / 2 + 1, 1);
  ConPuts(banner);
}

// Ends an unattended run that failed: `reason`, or `lead` followed by the
// first notice the run showed when there was one.
[[noreturn]] void FailedRunExit(const char* reason, const char* lead) {
  SetExitReason(RunState.FirstNotice.empty() ? std::string(reason) : lead + RunState.FirstNotice);
  ProgramExit(1);
}

[[noreturn]] void NormalExit() {
  RunState.CurrentDrive = RunState.StartDrive;
  LogToDrive();
  DosChDir(RunState.StartDirectory);
  // The clean-up acts on what the list file and the host outputs name, so
  // only once they are written whole.
  const ScanSummary summary = TakeScanSummary();
  std::string dryRunLines;
  bool handled = true;
  if (RunState.UnattendedRun && RunState.ListWritten && !RunState.HostOutputsFailed) {
    handled = ActOnTaggedFiles(dryRunLines);
  }
  ShowExitScreen();
  if (!QuietRun()) {
    ConTextAttr(0x07);
    ConGotoXY(1, 3);
  }
  StdoutWrite(dryRunLines);
  WriteScanSummary(summary);
  // An unattended run exists to write its list: without one it failed,
  // unless there was nothing to list.
  // A write that failed half-way leaves what it wrote: the line says so,
  // for a script must not read that file as a list.
  if (RunState.UnattendedRun && !RunState.ListWritten && RunState.ListLeftPartial) {
    const std::string name = ScanSettings.OutputName;
    std::string what = RunState.ListLeftPartial == 2
                           ? "an incomplete list was appended to the list file " + name
                           : "an incomplete list file " + name + " was left";
    if (RunState.HostOutputsFailed) what += ", and the host list or JSON file was not written";
    FailedRunExit(what.c_str(), (what + ": ").c_str());
  }
  if (RunState.UnattendedRun && !RunState.ListWritten && !RunState.NoDuplicatesFound) {
    FailedRunExit("no list file was written", "no list file was written: ");
  }
  // The host list and the JSON file are part of the run's result as well.
  if (RunState.UnattendedRun && RunState.NoDuplicatesFound && RunState.HostOutputsFailed) {
    FailedRunExit("no duplicates were found, but the host list or JSON file was not written",
                  "no duplicates were found, but: ");
  }
  if (RunState.UnattendedRun && RunState.ListWritten && RunState.HostOutputsFailed) {
    FailedRunExit("the list file was written, but not the host list or JSON file",
                  "the list file was written, but: ");
  }
  // The files not handled were named on standard error already.
  ProgramExit(handled ? 0 : 1);
}

[[noreturn]] void ProblemExit() {
  ShowExitScreen();
  if (!QuietRun()) {
    ConTextAttr(0x0F);
    ConGotoXY(1, 3);
    ConPuts("Problem logging to current disk.\n");
  }
  SetExitReason(RunState.FirstNotice.empty()
                    ? "Problem logging to current disk."
                    : "Problem logging to current disk. " + RunState.FirstNotice);
  ProgramExit(2);
}

// Scans every selected drive into a fresh catalogue. False when memory ran
// out at a drive's root record: the catalogue is then discarded and the
// command loop comes next.
bool ScanDrives() {
  ResetCatalogue();
  ShowMessage("Building file list.  Please wait...");
  RunState.RescanNeeded = 0;
  RewindDrives();
  DosBeginScan(SelectedDriveMask());
  for (int drive = NextSelectedDrive(); drive != 0; drive = NextSelectedDrive()) {
    const int previous = RunState.CurrentDrive;
    RunState.CurrentDrive = drive;
    if (!LogToDrive()) {
      RunState.CurrentDrive = previous;
      continue;
    }
    ProgressBegin();
    // A drive below its filesystem's root may still be counting its tree:
    // the walk does not wait for the total, it takes it when it comes.
    if (DiskStats.CountPending) {
      Progress.TotalPending = true;
    } else {
      Progress.ProgressTotal = static_cast<std::int64_t>(ScanWorkClusters());
    }
    const char rootName[3] = {static_cast<char>('A' + drive), ':', '\0'};
    const RecordRef root = AddDirRecord(0, rootName);
    if (RunState.MemoryExhausted) {
      RunState.AbortRequested = 0;
      ResetCatalogue();
      DosEndScan();
      return false;
    }
    WalkDirectory(root, "");
    // The figures shown after the scan are the whole tree's.
    if (!RunState.AbortRequested && !RunState.MemoryExhausted) CompletePendingDiskStats(-1);
    ProgressHide();
    if (RunState.AbortRequested) {
      RunState.AbortRequested = 0;
      RunState.RescanNeeded = 1;
      break;
    }
  }
  DosEndScan();
  BuildFileTable();
  return true;
}

// Sorts and groups the catalogue in the mode in force. An aborted sort
// discards the catalogue. Files the scan found without a look are looked at
// first when they are wanted: all of them for their sizes, or those whose
// names repeat for the list.
void GroupFiles() {
  const bool alias = ScanSettings.Mode == kModeAlias;
  if (alias) {
    LookAtLateFiles(LateLooks::kAll);
    SortBySize();
  } else {
    SortByName();
  }
  if (RunState.AbortRequested) {
    RunState.AbortRequested = 0;
    ResetCatalogue();
  }
  if (alias) {
    FindContentGroups();
  } else {
    LookAtLateFiles(LateLooks::kRepeatedNames);
    FindNameGroups();
  }
}

// An unattended NAME run that nobody watches wants the facts of the files
// whose names repeat, and of no other: its scan finds the files without
// looking at them (the walk's meter, which counts their clusters, is not
// seen). Not when a size filter must see every file's size, nor when a host
// output is to be written: it must know every scanned file's inode, so as
// never to write over one. Only on one or two cores: with more, the looks
// during the scan run on cores that would wait for the walk anyway, and the
// look after the sort costs more than it saves (1M files: 1.0 s against
// 1.3 s on two cores, 1.0 s against 0.95 s on four).
// `aliasAsked`: /m=alias, whose key has not switched the mode yet.
bool ScanLeavesFiles(bool aliasAsked) {
  const ScanFilters& filters = PlatformScanFilters();
  return RunState.UnattendedRun && !aliasAsked && ScanSettings.Mode == kModeName &&
         ScreenUnseen() && CrewThreads() <= 2 && filters.minSize == 0 && !filters.maxSizeGiven &&
         !filters.noEmpty && PlatformHostListPath().empty() && PlatformJsonPath().empty();
}

[[noreturn]] void MainLoop() {
  for (;;) {
    CommandLoop();
    if (!RunState.KeepRunning) NormalExit();
    if (RunState.RescanNeeded) {
      if (!ScanDrives()) continue;
      NoteScannedDrives(SelectedDriveMask());
    }
    GroupFiles();
    if (RunState.AbortRequested) {
      RunState.AbortRequested = 0;
      RunState.RescanNeeded = 1;
      ProgressHide();
    } else {
      TagByKeepRules();
    }
  }
}

}  // namespace

std::int16_t DetectAdapter() {
  if ((BiosEquipmentWord() & 0x30) == 0x30) return kAdapterMonochrome;
  if (BiosDisplayCombination() == 0x1A) return kAdapterVga;
  return BiosEgaInformation() == 0x10 ? kAdapterCga : kAdapterEga;
}

bool InitProgram() {
  if (KitSetup(-1, 3, 10, 1) != 0) {
    StdoutWrite("Window unit initialization failure.  Program aborted.\r\n");
    SetExitReason("Window unit initialization failure.  Program aborted.");
    ProgramExit(1);
  }
  BuildMainScreen();
  RunState.CriticalError = 0;
  RunState.CurrentDrive = DosGetDrive();
  RunState.StartDrive = DosGetDrive();
  DosSetDrive(RunState.StartDrive);
  RunState.StartDirectory = DosGetCurDir(0);
  if (RunState.CriticalError) {
    ShowNotice("Can't log to drive");
    return false;
  }
  if (!AllocateFirstPoolBlock()) {
    ShowNotice("Memory allocation failure.  Program aborted.");
    return false;
  }
  ResetCatalogue();
  return true;
}

void VdxMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  switch (PlatformInit(args, message)) {
    case PlatformStart::kError:
      ErrorLine(message);
      ProgramExit(1);
    case PlatformStart::kHelp:
      StdoutWrite(UsageText());
      StdoutWrite(PlatformHelpText());
      ProgramExit(0);
    case PlatformStart::kVersion:
      StdoutWrite(ProgramBanner() + "\n");
      ProgramExit(0);
    case PlatformStart::kRun:
      break;
  }

  const bool aliasAsked = AliasModeAsked(args);
  ParseOptions(args);
  if (!PrepareCleanUp(aliasAsked, message)) {
    ErrorLine(message);
    ProgramExit(1);
  }
  // An unattended run scans as soon as the start-up timing is over: the
  // workers read its drives meanwhile.
  DosScanLeavesFiles(ScanLeavesFiles(aliasAsked));
  if (RunState.UnattendedRun) DosReadAhead(SelectedDriveMask());
  ConTextAttr(0x07);
  if (!QuietRun()) ConPuts("Timing system...");
  Tone(kStartTone);
  RunState.DisplayAdapter = DetectAdapter();
  if (!InitProgram() || !LogToDrive()) ProblemExit();
  MainLoop();
}

}  // namespace vdx
