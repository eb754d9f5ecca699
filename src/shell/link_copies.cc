#include "shell/link_copies.h"

#include <map>
#include <utility>
#include <vector>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "catalog/since_scan.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "detect/compare_files.h"
#include "detect/freed_space.h"
#include "detect/keep_rules.h"
#include "shell/list_window.h"
#include "shell/tag_delete.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

constexpr int kNoticeRows = 5;

bool Tagged(std::uint32_t position) { return (ListFile(position).flags & kTagBit) != 0; }

// True when the two files read the same bytes now.
bool SameBytes(const std::string& path, const std::string& keptPath, bool& opened) {
  const int a = DosOpenRead(path);
  const int b = a >= 0 ? DosOpenRead(keptPath) : -1;
  opened = a >= 0 && b >= 0;
  const bool same = opened && CompareFiles(a, b) == 1;
  if (a >= 0) DosClose(a);
  if (b >= 0) DosClose(b);
  return same;
}

LinkSkip SkipOf(ReplaceOutcome outcome) {
  switch (outcome) {
    case ReplaceOutcome::kOtherFilesystem:
      return LinkSkip::kOtherFilesystem;
    case ReplaceOutcome::kOtherOwnerOrMode:
      return LinkSkip::kOtherOwnerOrMode;
    case ReplaceOutcome::kChanged:
      return LinkSkip::kChanged;
    case ReplaceOutcome::kCannotClone:
      return LinkSkip::kCannotClone;
    case ReplaceOutcome::kReplaced:
    case ReplaceOutcome::kFailed:
      break;
  }
  return LinkSkip::kFailed;
}

// The first untagged file of the group [start, end) that is on the disk as
// the scan saw it, or -1.
std::int64_t KeptCopy(const std::vector<ListedFile>& before, std::uint32_t start,
                      std::uint32_t end) {
  for (std::uint32_t p = start; p < end; ++p) {
    if (!Tagged(p) && before[p].present && FileSinceScan(ListRef(p)) == SinceScan::kUnchanged)
      return p;
  }
  return -1;
}

// Whether the tagged file at `p` may be replaced by a link to `kept`; the
// reason when not.
bool Checked(const std::vector<ListedFile>& before, std::uint32_t p, std::uint32_t kept,
             LinkKind kind, LinkSkip& skip) {
  const DosLinkFacts& file = before[p].facts;
  const DosLinkFacts& copy = before[kept].facts;
  skip = LinkSkip::kChanged;
  if (!before[p].present || FileSinceScan(ListRef(p)) != SinceScan::kUnchanged) return false;
  if (file.device != copy.device) {
    skip = LinkSkip::kOtherFilesystem;
    return false;
  }
  if (kind == LinkKind::kHard &&
      (file.owner != copy.owner || file.group != copy.group || file.mode != copy.mode)) {
    skip = LinkSkip::kOtherOwnerOrMode;
    return false;
  }
  bool opened = false;
  if (!SameBytes(BuildFilePath(ListFile(p)), BuildFilePath(ListFile(kept)), opened)) {
    skip = opened ? LinkSkip::kDiffers : LinkSkip::kChanged;
    return false;
  }
  return true;
}

bool GroupTagged(std::uint32_t start, std::uint32_t end) {
  for (std::uint32_t p = start; p < end; ++p) {
    if (Tagged(p)) return true;
  }
  return false;
}

// The names that the files of a group have in it, by host file as looked at
// before the links: replacing one name of a file by a link sets the
// status-change time of its other names, which the program then follows
// (see since_scan.h).
class GroupNames {
 public:
  GroupNames(const std::vector<ListedFile>& before, std::uint32_t start, std::uint32_t end)
      : before_(before) {
    for (std::uint32_t p = start; p < end; ++p) {
      if (before[p].present) names_[KeyOf(before[p])].push_back(p);
    }
  }
  // The records of the other names of the file at list position `p` that
  // are unchanged since the scan now.
  std::vector<RecordRef> UnchangedOthers(std::uint32_t p) const {
    std::vector<RecordRef> others;
    const auto found = names_.find(KeyOf(before_[p]));
    if (found == names_.end()) return others;
    for (std::uint32_t q : found->second) {
      if (q != p && FileSinceScan(ListRef(q)) == SinceScan::kUnchanged) {
        others.push_back(ListRef(q));
      }
    }
    return others;
  }

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  static Key KeyOf(const ListedFile& file) { return {file.facts.device, file.facts.inode}; }
  std::map<Key, std::vector<std::uint32_t>> names_;
  const std::vector<ListedFile>& before_;
};

void Untag(FileRecord& file) {
  if ((file.flags & kTagBit) == 0) return;
  file.flags = static_cast<std::uint16_t>(file.flags & ~kTagBit);
  --Catalogue.TagCount;
}

// The notice of the files skipped, one reason a row.
void ShowSkipped(const LinkSummary& summary) {
  std::vector<std::string> rows;
  rows.push_back(FormatCount(summary.SkippedCount()) +
                 (summary.SkippedCount() == 1 ? " file was" : " files were") +
                 " not linked and stay tagged:");
  for (int kind = 0; kind < kLinkSkipKinds; ++kind) {
    if (summary.skipped[kind] == 0) continue;
    std::string row =
        FormatCount(summary.skipped[kind]) + " " + LinkSkipText(static_cast<LinkSkip>(kind));
    if (static_cast<int>(rows.size()) == kNoticeRows) {
      rows.back() += ", " + row;  // more reasons than rows: the last takes the rest
    } else {
      rows.push_back(std::move(row));
    }
  }
  std::string text;
  WinClear(NoticeWindow);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    WinPuts(NoticeWindow, static_cast<int>(row), 1, kDefaultColour, rows[row]);
    text += (row == 0 ? "" : row == 1 ? " " : ", ") + rows[row];
  }
  Tone(kWarningTone);
  WinShow(NoticeWindow, 1, 0);
  RecordNotice(text);
  ReadKey();
  WinShow(NoticeWindow, 0, 0);
}

}  // namespace

std::uint32_t LinkSummary::SkippedCount() const {
  std::uint32_t count = 0;
  for (std::uint32_t n : skipped) count += n;
  return count;
}

const char* LinkSkipText(LinkSkip skip) {
  switch (skip) {
    case LinkSkip::kOtherFilesystem:
      return "on another filesystem than the kept copy";
    case LinkSkip::kOtherOwnerOrMode:
      return "of another owner, group or mode";
    case LinkSkip::kChanged:
      return "changed since the scan";
    case LinkSkip::kDiffers:
      return "no longer identical to the kept copy";
    case LinkSkip::kNoKeptCopy:
      return "without an untagged copy to keep";
    case LinkSkip::kCannotClone:
      return "on a filesystem without clones";
    case LinkSkip::kFailed:
      return "refused by the system";
  }
  return "";
}

LinkSummary LinkTaggedFiles(LinkKind kind, bool dryRun, const LinkPlanned& planned) {
  LinkSummary summary;
  const std::vector<ListedFile> before = LookAtListedFiles(true);
  FreedCounter freed;
  const std::uint32_t count = Catalogue.DupCount;
  for (std::uint32_t start = 0; start < count;) {
    std::uint32_t end = start + 1;
    while (end < count && ListFile(end).group == ListFile(start).group) ++end;
    const std::int64_t kept = KeptCopy(before, start, end);
    bool untagged = false;
    const bool linking = !dryRun && kept >= 0 && GroupTagged(start, end);
    const GroupNames names(before, linking ? start : end, end);
    const std::vector<RecordRef> keptNames =
        linking ? names.UnchangedOthers(static_cast<std::uint32_t>(kept))
                : std::vector<RecordRef>();
    std::vector<RecordRef> linkedNames;  // new names of the kept file, or clones of it
    for (std::uint32_t p = start; p < end; ++p) {
      if (!Tagged(p)) continue;
      FileRecord& file = ListFile(p);
      const std::string path = BuildFilePath(file);
      ShowPath(BuildDirPath(file.dir));
      KeyWaiting();  // lets the terminal show the path field moving on
      LinkSkip skip = LinkSkip::kNoKeptCopy;
      if (kept < 0 || !Checked(before, p, static_cast<std::uint32_t>(kept), kind, skip)) {
        ++summary.skipped[static_cast<int>(skip)];
        continue;
      }
      FileRecord& keptFile = ListFile(static_cast<std::uint32_t>(kept));
      const std::string keptPath = BuildFilePath(keptFile);
      const bool oneFile = before[p].facts.inode == before[kept].facts.inode;
      if (!oneFile && planned) planned(path, keptPath);
      if (!dryRun && !oneFile) {
        const std::vector<RecordRef> oldNames = names.UnchangedOthers(p);
        const ReplaceOutcome outcome =
            DosReplaceByLink(path, before[p].facts.inode, keptPath, before[kept].facts.inode, kind);
        if (outcome != ReplaceOutcome::kReplaced) {
          ++summary.skipped[static_cast<int>(SkipOf(outcome))];
          continue;
        }
        RecordOwnChange(ListRef(p));
        RecordOwnChange(ListRef(static_cast<std::uint32_t>(kept)));
        // The name the file lost and the kept file's new name set the
        // status-change time of every other name of either.
        for (RecordRef name : oldNames) FollowOwnRemoval(name);
        for (RecordRef name : keptNames) FollowOwnRemoval(name);
        linkedNames.push_back(ListRef(p));
      }
      // Two names of one file already share their storage: nothing to do.
      if (!dryRun) {
        Untag(file);
        untagged = true;
      }
      if (!oneFile) {
        freed.NameRemoved(before[p]);
        ++summary.linked;
      }
    }
    // Each link after the first gave the names made before it a new
    // status-change time too.
    for (RecordRef name : linkedNames) FollowOwnRemoval(name);
    // The group's tags are no longer all the rule's.
    if (untagged) ForgetKeptIn(start, end);
    start = end;
  }
  summary.freedBytes = freed.bytes();
  if (!dryRun && summary.linked > 0) MarkNamesOfOneFile(LookAtListedFiles());
  return summary;
}

bool LinkTagged() {
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
    return false;
  }
  if (ScanSettings.ListMode != kModeAlias) {
    ShowNotice("Linking needs a list of identical contents.");
    return false;
  }
  if (Catalogue.TagCount == 0) {
    ShowNotice("No files have been tagged.  Function cancelled.");
    return false;
  }
  ShowMessage("Link all tagged files to their kept copy ? ");
  const KeyCode key = ReadKey();
  ShowMessage("");
  if (key != 'y' && key != 'Y') return false;

  const bool clones = PlatformCleanUp().reflink;
  const LinkSummary summary = LinkTaggedFiles(clones ? LinkKind::kReflink : LinkKind::kHard);
  DrawListPage();
  ShowDiskStats();
  ShowMessage(FormatCount(summary.linked) + (summary.linked == 1 ? " file " : " files ") +
              (clones ? "cloned: " : "linked: ") + FormatFreedBytes(summary.freedBytes) + " freed");
  if (summary.SkippedCount() > 0) ShowSkipped(summary);
  return true;
}

}  // namespace vdx
