/*
 * Carries an unattended run's clean-up from parsed rules to deleted or linked files, and words the
 * line that closes a scan. PrepareCleanUp resets g_cleanUp and fills its rule chain;
 * TagByKeepRules tags the list with that chain, and ActOnTaggedFiles hands the tagged files to
 * Delete or Link. An empty chain turns both later steps off. Delete and Link gather dry-run lines
 * for the caller and report through WriteActSummary. NoteScannedDrives has to come after
 * PrepareCleanUp, which clears the drive bits, and before TakeScanSummary, which reads them.
 */
#include "shell/unattended_clean.h"

#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "detect/freed_space.h"
#include "detect/keep_rules.h"
#include "platform/platform.h"
#include "shell/file_removal.h"
#include "shell/link_copies.h"
#include "shell/tag_delete.h"

namespace vdx {

namespace {

// What this module keeps between the start of the run and its end.
struct CleanUpRecord {
  KeepChain chain;
  std::uint32_t scannedDrives = 0;
};
CleanUpRecord g_cleanUp;

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// The host path of a list file for the dry run's lines (raw bytes).
std::string HostPathOf(const std::string& dosPath) {
  std::string host;
  // A path with no host counterpart is written in its DOS form, so the line still names the file.
  return DosEntryHostPath(dosPath, host) ? host : dosPath;
}

std::string Files(std::uint64_t count) {
  return FormatCount(count) + (count == 1 ? " file" : " files");
}

// "deleted 3 files, 19 bytes freed" and the like, on standard error (but
// for --quiet), then the files that were skipped, with their reasons.
void WriteActSummary(const std::string& verb, std::uint32_t files, std::uint64_t bytes,
                     std::uint32_t skipped, const std::string& reasons) {
  // --quiet hides the counts only when nothing was skipped; with a skip both lines are written.
  if (!PlatformQuiet() || skipped > 0) {
    const std::string freed = FormatFreedBytes(bytes);
    std::string tail = ", " + freed + " freed";
    // Tested first, so a dry run speaks of freeing bytes even with a trash in use: "would delete 3
    // files, freeing 19 bytes".
    if (PlatformCleanUp().dryRun) {
      tail = ", freeing " + freed;
    } else if (verb == "moved") {
      tail = " to the trash, which frees " + freed + " once emptied";
    }
    ErrorLine((PlatformCleanUp().dryRun ? "would " : "") + verb + " " + Files(files) + tail);
  }
  if (skipped > 0) ErrorLine(Files(skipped) + " not handled: " + reasons);
}

void AddReason(std::string& reasons, std::uint32_t count, const char* text) {
  if (count == 0) return;
  reasons += (reasons.empty() ? "" : ", ") + FormatCount(count) + " " + text;
}

bool Delete(std::string& lines) {
  const bool dryRun = PlatformCleanUp().dryRun;
  const DeletionSummary summary = DeleteTaggedFiles(
      dryRun, [&lines](const std::string& path) { lines += "delete\t" + HostPathOf(path) + "\n"; });
  if (dryRun) {
    lines += "total\t" + std::to_string(summary.deleted) + "\t" +
             std::to_string(summary.freedBytes) + "\n";
  }
  std::string reasons;
  AddReason(reasons, summary.keptLastCopies, "kept as the last copy of their contents");
  AddReason(reasons, summary.otherFilesystem, "on another filesystem than the trash");
  // What the two named causes leave over: 6 not deleted, 3 last copies and 1 on another filesystem
  // give 2 here. Both counts must be part of notDeleted for this to hold.
  AddReason(reasons, summary.notDeleted - summary.keptLastCopies - summary.otherFilesystem,
            "changed since the scan, read-only or refused by the system");
  const char* done = dryRun ? "delete" : (TrashInUse() ? "moved" : "deleted");
  WriteActSummary(done, summary.deleted, summary.freedBytes, summary.notDeleted, reasons);
  return summary.notDeleted == 0;
}

bool Link(std::string& lines, LinkKind kind) {
  const bool dryRun = PlatformCleanUp().dryRun;
  const char* word = kind == LinkKind::kReflink ? "reflink\t" : "link\t";
  const LinkSummary summary = LinkTaggedFiles(
      kind, dryRun, [&lines, word](const std::string& path, const std::string& keptPath) {
        lines += word + HostPathOf(path) + "\t" + HostPathOf(keptPath) + "\n";
      });
  if (dryRun) {
    lines += "total\t" + std::to_string(summary.linked) + "\t" +
             std::to_string(summary.freedBytes) + "\n";
  }
  std::string reasons;
  // Each index is used as a LinkSkip value, so the enumerators have to run from 0 without gaps.
  for (int skip = 0; skip < kLinkSkipKinds; ++skip) {
    AddReason(reasons, summary.skipped[skip], LinkSkipText(static_cast<LinkSkip>(skip)));
  }
  const char* done =
      kind == LinkKind::kReflink ? (dryRun ? "clone" : "cloned") : (dryRun ? "link" : "linked");
  WriteActSummary(done, summary.linked, summary.freedBytes, summary.SkippedCount(), reasons);
  return summary.SkippedCount() == 0;
}

}  // namespace

bool AliasModeAsked(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    const std::string upper = Upper(arg);
    // The first /m= settles it: "/m=name /m=alias" gives false, and so does "/m=aliases", as the
    // whole argument is compared.
    if (upper.rfind("/M=", 0) == 0) return upper == "/M=ALIAS";
  }
  return false;
}

bool PrepareCleanUp(bool aliasAsked, std::string& message) {
  // Cleared before any check, so that no rules or drive bits of an earlier call survive a refusal.
  g_cleanUp = CleanUpRecord();
  const CleanUpOptions& options = PlatformCleanUp();
  if (options.keepRules.empty()) return true;
  if (!RunState.UnattendedRun) {
    message = "--keep, --act and --dry-run are for unattended runs: give a list file with /l=";
    return false;
  }
  if (!aliasAsked) {
    message =
        "--keep needs /m=alias, a list of identical contents: equal names do not mean "
        "equal contents";
    return false;
  }
  return ParseKeepRules(options.keepRules, g_cleanUp.chain, message);
}

void TagByKeepRules() {
  if (g_cleanUp.chain.empty() || !RunState.UnattendedRun) return;
  // Looks at the mode the list was made in, since the tagged files are later deleted or linked as
  // copies of a kept one.
  if (ScanSettings.ListMode != kModeAlias || Catalogue.DupCount == 0) return;
  TagByRules(g_cleanUp.chain, LookAtListedFiles());
}

bool ActOnTaggedFiles(std::string& lines) {
  const std::string& action = PlatformCleanUp().action;
  if (action.empty() || g_cleanUp.chain.empty()) return true;
  bool handled = true;
  // Any action but "delete" goes to Link, and there any but "reflink" means hard links, so a new
  // action needs its own branch.
  if (action == "delete") {
    handled = Delete(lines);
  } else {
    handled = Link(lines, action == "reflink" ? LinkKind::kReflink : LinkKind::kHard);
  }
  return handled;
}

void NoteScannedDrives(std::uint32_t drives) { g_cleanUp.scannedDrives = drives; }

ScanSummary TakeScanSummary() {
  ScanSummary summary;
  // Only a line that will be written is worth its look at every listed file.
  if (PlatformQuiet() || ScreenOnTerminal()) return summary;
  summary.drives = g_cleanUp.scannedDrives;
  if (summary.drives == 0) return summary;
  summary.files = Catalogue.FileCount;
  summary.listed = Catalogue.DupCount;
  for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
    // Counts a group where the number differs from the line before: groups 7 7 9 9 9 give 2. This
    // needs the members of a group to be neighbours in the list; the test for p == 0 keeps p - 1
    // from wrapping.
    if (p == 0 || ListFile(p).group != ListFile(p - 1).group) ++summary.groups;
  }
  // Only identical contents can be freed; names alone say nothing of it.
  // The figure is the scan's, so that the line costs no look at the disk.
  if (ScanSettings.ListMode == kModeAlias) summary.freeable = ScannedReclaimableBytes();
  return summary;
}

std::string ScanSummaryText(const ScanSummary& summary) {
  std::string text = "scanned ";
  bool first = true;
  // Starts at bit 2, drive C: a value of 12 (bits 2 and 3) names C and D. Bits 0 and 1 are passed
  // over.
  for (int drive = 2; drive < 26; ++drive) {
    if ((summary.drives & (1u << drive)) == 0) continue;
    text += first ? "" : ", ";
    text += std::string(1, static_cast<char>('A' + drive)) + ": (" + DosDriveHostDir(drive) + ")";
    first = false;
  }
  text += ", " + Files(summary.files) + ", " + FormatCount(summary.groups) +
          (summary.groups == 1 ? " group, " : " groups, ") + Files(summary.listed) + " listed";
  // The mode is read now and not from the summary, so the list's mode must not change between
  // taking the figures and wording them.
  if (ScanSettings.ListMode == kModeAlias) {
    text += ", " + FormatFreedBytes(summary.freeable) + " could be freed";
  }
  return text;
}

void WriteScanSummary(const ScanSummary& summary) {
  if (summary.drives == 0 || PlatformQuiet() || ScreenOnTerminal()) return;
  ErrorLine(ScanSummaryText(summary));
}

}  // namespace vdx
