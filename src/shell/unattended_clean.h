// The clean-up of an unattended run (/l=): --keep tags the list by rules
// before the list file is written, --act deletes or links the tagged files
// after it, --dry-run prints what --act would do; and the line that ends a
// run without a terminal, naming what was scanned and what could be freed.
#ifndef VDX_SHELL_UNATTENDED_CLEAN_H_
#define VDX_SHELL_UNATTENDED_CLEAN_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vdx {

// True when the program's own arguments ask for ALIAS mode (the first /m=).
bool AliasModeAsked(const std::vector<std::string>& args);

// Checks --keep, --act and --dry-run against the run, once the options are
// applied: they need an unattended run in ALIAS mode, and the rules must be
// valid. False with `message` otherwise.
bool PrepareCleanUp(bool aliasAsked, std::string& message);

// After a grouping pass of an unattended run with --keep: tags the list by
// the rules, so that the list file and the JSON document show the tags.
void TagByKeepRules();

// After the list file was written: --act acts on the tagged files, then
// writes its summary on standard error. With --dry-run nothing changes, and
// `dryRunLines` gets what standard output is to show: one line per file it
// would act on ("delete\tPATH", "link\tPATH\tKEPT", "reflink\tPATH\tKEPT",
// host paths as raw bytes) and "total\tFILES\tBYTES". False when a tagged
// file could not be handled.
bool ActOnTaggedFiles(std::string& dryRunLines);

// Remembers the drives (bit d for drive d) a scan covered, for the run's
// last line.
void NoteScannedDrives(std::uint32_t drives);

// The figures of the run's last line, taken from the list as it is now
// (none, drives 0, when the line is not to be written).
struct ScanSummary {
  std::uint32_t drives = 0;  // 0: no scan ran
  std::uint32_t files = 0;
  std::uint32_t groups = 0;
  std::uint32_t listed = 0;
  std::uint64_t freeable = 0;
};
ScanSummary TakeScanSummary();

// "scanned C: (/srv/data), 134,766 files, 4,657 groups, 15,492 files listed,
// 248 MB could be freed": written on standard error at the end of a run that
// scanned, when no terminal shows the screen and --quiet was not given.
std::string ScanSummaryText(const ScanSummary& summary);
void WriteScanSummary(const ScanSummary& summary);

}  // namespace vdx

#endif  // VDX_SHELL_UNATTENDED_CLEAN_H_
