#include "report/host_outputs.h"

#include <string>
#include <vector>

#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "report/host_list.h"
#include "report/json_report.h"

namespace vdx {
namespace {

constexpr std::size_t kWriteAt = 64 * 1024;

// What became of one of the two files.
enum class Outcome { kNotWanted, kWritten, kScanned, kFailed };

// One of the two files: where it goes, and what has been made for it.
template <typename Text>
struct Output {
  HostOutputFile file;
  Outcome outcome = Outcome::kNotWanted;
  bool open = false;

  void Open(const std::string& path, std::vector<HostFileId>& keep,
            std::vector<HostOutputPlace>& places, bool scanned) {
    if (path.empty()) return;
    if (scanned) {
      outcome = Outcome::kScanned;
      return;
    }
    open = file.Open(path, keep, places);
    outcome = open ? Outcome::kWritten : Outcome::kFailed;
    if (!open) return;
    places.push_back(file.place());
    if (file.replaced()) keep.push_back(*file.replaced());
  }
  bool Writing() const { return open && outcome == Outcome::kWritten; }
  void Take(Text& text, bool last) {
    std::string& bytes = text.text();
    if (!last && bytes.size() < kWriteAt) return;
    if (Writing() && !file.Write(bytes)) outcome = Outcome::kFailed;
    bytes.clear();
  }
  // Renames the whole file into place; a file that failed is left out.
  void Close() {
    if (Writing() && !file.Close()) outcome = Outcome::kFailed;
  }
};

std::vector<JsonDrive> MappedDrives() {
  std::vector<JsonDrive> drives;
  for (int drive = 0; drive < 26; ++drive) {
    std::string dir = DosDriveHostDir(drive);
    if (!dir.empty()) drives.push_back({drive, std::move(dir)});
  }
  return drives;
}

// True when `path` is a file the scan catalogued: the same device and inode
// as one of its records. Writing it would replace a file that the list may
// name as a copy (and that a script acting on the list would trust). A
// drive covers one mount, so its files share the device of its root.
bool IsScannedFile(const std::string& path) {
  HostFileFacts target;
  if (!HostLookAt(path, target) || !target.regular) return false;
  bool onDrive[32] = {};
  for (int drive = 0; drive < 26; ++drive) {
    HostFileFacts root;
    const std::string dir = DosDriveHostDir(drive);
    onDrive[drive] = !dir.empty() && HostLookAt(dir, root) && root.id.device == target.id.device;
  }
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0;) {
    const FileRecord& file = FileAt(ref);
    const std::uint64_t inode = file.found.inode;  // packed: copied, never bound
    if (inode == target.id.inode && onDrive[FileDrive(file)]) return true;
    ref = file.prev;
  }
  return false;
}

void ShowOutcomes(Outcome list, Outcome json) {
  if (list == Outcome::kScanned && json == Outcome::kScanned) {
    ShowNotice("The host list and JSON files are scanned files: not written.");
  } else if (list == Outcome::kScanned) {
    ShowNotice("The host list file is one of the scanned files: not written.");
  } else if (json == Outcome::kScanned) {
    ShowNotice("The JSON file is one of the scanned files: not written.");
  }
  if (list == Outcome::kFailed && json == Outcome::kFailed) {
    ShowNotice("Unable to write the host list and the JSON file.");
  } else if (list == Outcome::kFailed) {
    ShowNotice("Unable to write the host list file.");
  } else if (json == Outcome::kFailed) {
    ShowNotice("Unable to write the JSON file.");
  }
}

}  // namespace

bool WriteHostOutputs(std::string_view reportName) {
  const std::string& listPath = PlatformHostListPath();
  const std::string& jsonPath = PlatformJsonPath();
  if (listPath.empty() && jsonPath.empty()) return true;

  std::vector<HostFileId> keep;
  std::vector<HostOutputPlace> places;
  std::string reportHost;
  HostFileFacts reportFacts;
  if (DosEntryHostPath(reportName, reportHost) && HostLookAt(reportHost, reportFacts)) {
    keep.push_back(reportFacts.id);
  }
  Output<HostListText> list;
  Output<JsonReportText> json;
  list.Open(listPath, keep, places, !listPath.empty() && IsScannedFile(listPath));
  json.Open(jsonPath, keep, places, !jsonPath.empty() && IsScannedFile(jsonPath));

  // An unattended run that tags by rules says which files it tagged.
  const bool marked = RunState.UnattendedRun && !PlatformCleanUp().keepRules.empty();
  HostListText listText;
  JsonReportText jsonText(ScanSettings.ListMode == kModeAlias ? "ALIAS" : "NAME", MappedDrives(),
                          &PlatformScanFilters());
  for (std::uint32_t i = 0; i < Catalogue.DupCount && (list.Writing() || json.Writing()); ++i) {
    const FileRecord& record = ListFile(i);
    if (i > 0 && record.group != ListFile(i - 1).group) listText.EndGroup();
    JsonFile file;
    file.group = record.group;
    file.dosPath = BuildFilePath(record);
    file.size = record.found.size;
    if (marked)
      file.tagged = (record.flags & kTagBit) ? JsonTagged::kTagged : JsonTagged::kUntagged;
    // A file replaced on the host by anything but a regular file since the
    // scan is not the file that was listed.
    if (DosEntryHostPath(file.dosPath, file.hostPath) && HostLookAt(file.hostPath, file.facts) &&
        file.facts.regular) {
      file.haveFacts = true;
    } else {
      file.hostPath.clear();
    }
    listText.File(file.hostPath);
    jsonText.File(file);
    list.Take(listText, false);
    json.Take(jsonText, false);
  }
  listText.EndGroup();
  jsonText.Finish();
  list.Take(listText, true);
  json.Take(jsonText, true);
  list.Close();
  json.Close();

  ShowOutcomes(list.outcome, json.outcome);
  const auto good = [](Outcome outcome) {
    return outcome == Outcome::kNotWanted || outcome == Outcome::kWritten;
  };
  return good(list.outcome) && good(json.outcome);
}

}  // namespace vdx
