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

// One of the two files: where it goes, and what has been made for it.
template <typename Text>
struct Output {
  HostOutputFile file;
  bool wanted = false;
  bool ok = false;

  void Open(const std::string& path, std::vector<HostFileId>& keep) {
    wanted = !path.empty();
    if (!wanted) return;
    ok = file.Open(path, keep);
    if (ok) keep.push_back(file.id());
  }
  void Take(Text& text, bool last) {
    std::string& bytes = text.text();
    if (!last && bytes.size() < kWriteAt) return;
    ok = ok && file.Write(bytes);
    bytes.clear();
  }
  void Close() {
    if (wanted && !file.Close()) ok = false;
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

}  // namespace

bool WriteHostOutputs(std::string_view reportName) {
  const std::string& listPath = PlatformHostListPath();
  const std::string& jsonPath = PlatformJsonPath();
  if (listPath.empty() && jsonPath.empty()) return true;

  std::vector<HostFileId> keep;
  std::string reportHost;
  HostFileFacts reportFacts;
  if (DosEntryHostPath(reportName, reportHost) && HostLookAt(reportHost, reportFacts)) {
    keep.push_back(reportFacts.id);
  }
  Output<HostListText> list;
  Output<JsonReportText> json;
  list.Open(listPath, keep);
  json.Open(jsonPath, keep);

  // An unattended run that tags by rules says which files it tagged.
  const bool marked = RunState.UnattendedRun && !PlatformCleanUp().keepRules.empty();
  HostListText listText;
  JsonReportText jsonText(ScanSettings.ListMode == kModeAlias ? "ALIAS" : "NAME", MappedDrives());
  for (std::uint32_t i = 0; i < Catalogue.DupCount && (list.ok || json.ok); ++i) {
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

  const bool listFailed = list.wanted && !list.ok;
  const bool jsonFailed = json.wanted && !json.ok;
  if (listFailed && jsonFailed) {
    ShowNotice("Unable to write the host list and the JSON file.");
  } else if (listFailed) {
    ShowNotice("Unable to write the host list file.");
  } else if (jsonFailed) {
    ShowNotice("Unable to write the JSON file.");
  }
  return !listFailed && !jsonFailed;
}

}  // namespace vdx
