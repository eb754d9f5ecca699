// The duplicate list as one JSON document, for programs:
//
//   {"mode": "NAME",
//    "drives": [{"drive": "C:", "host_dir": "/srv/data"}, ...],
//    "groups": [{"group": 1, "files": [
//        {"group": 1, "dos_path": "C:\\SUB\\README.TXT",
//         "host_path": "/srv/data/sub/readme.txt", "size": 1234,
//         "mtime": "2024-03-06T13:05:06Z", "device": 2049, "inode": 131090},
//        ...]}, ...]}
//
// Groups and files come in list order. A host path (or host directory) that
// is not valid UTF-8 is written as null, with its exact bytes in
// "host_path_base64" ("host_dir_base64"), standard Base64 with padding. A
// file no longer on the host has a null host path and no Base64 field, and
// null mtime, device and inode; so has one that is no longer a regular file.
// When the list was tagged by rules (--keep), each file ends with
// "tagged": true or false.
#ifndef VDX_REPORT_JSON_REPORT_H_
#define VDX_REPORT_JSON_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/output_files.h"
#include "platform/host/scan_filters.h"

namespace vdx {

struct JsonDrive {
  int drive = 2;  // 2 = C
  std::string hostDir;
};

// Whether a file is marked tagged (by the unattended run's --keep rules).
enum class JsonTagged { kUnmarked, kTagged, kUntagged };

struct JsonFile {
  std::uint32_t group = 0;
  std::string dosPath;   // ASCII, as the report writes it
  std::string hostPath;  // raw bytes; empty: the file is not on the host
  std::uint64_t size = 0;
  bool haveFacts = false;  // `facts` was read from the host
  HostFileFacts facts;
  JsonTagged tagged = JsonTagged::kUnmarked;  // kUnmarked: no "tagged" field
};

class JsonReportText {
 public:
  // Starts the document with the mode, the drives and, when given, the scan
  // filters the list was made with:
  //   "filters": {"min_size": 0, "max_size": null, "no_empty": false,
  //               "exclude": ["*/.git"]}
  // (max_size null: no upper limit; a pattern that is not UTF-8 is written
  // as {"base64": "..."}).
  JsonReportText(std::string_view mode, const std::vector<JsonDrive>& drives,
                 const ScanFilters* filters = nullptr);
  // The next file of the list; a group number other than the last one's
  // begins a new group.
  void File(const JsonFile& file);
  // Ends the document.
  void Finish();
  // The text made so far; the caller takes it away as it writes.
  std::string& text() { return text_; }

 private:
  std::string text_;
  bool inGroup_ = false;
  std::uint32_t group_ = 0;
};

// A JSON string of valid UTF-8 text, quoted and escaped.
std::string JsonString(std::string_view utf8);
// True when `text` is valid UTF-8 throughout.
bool IsUtf8(std::string_view text);
// Standard Base64 (RFC 4648) with padding.
std::string Base64(std::string_view bytes);
// Seconds since the epoch as ISO 8601 in UTC, e.g. "2024-03-06T13:05:06Z".
std::string IsoTime(std::int64_t seconds);

}  // namespace vdx

#endif  // VDX_REPORT_JSON_REPORT_H_
