#include "report/report_format.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "platform/host/string_printf.h"

namespace vdx {

namespace {

constexpr int kTitleRule = 113;
constexpr const char* kColumnHeading =
    "        Path and file name                                         File date    File time"
    "   File size   Group";

}  // namespace

bool WriteListHeader(DosStream* stream) {
  const std::string title = ProgramTitle();
  int blanks = (kTitleRule - static_cast<int>(title.size())) / 2;
  if (blanks < 1) blanks = 1;
  const DosDateTime now = DosGetDateTime();
  const char* modeLine = ScanSettings.ListMode == kModeAlias
                             ? "Duplicates found by comparison of contents using ALIAS mode."
                             : "Duplicates found by comparison of file NAMES.";
  std::string header = StringPrintf("%*s%s\n\n", blanks, " ", title.c_str());
  header += StringPrintf("Duplicate file list %s created on %d/%d/%d at %02d:%02d:%02d\n\n",
                         ScanSettings.OutputName.c_str(), now.month, now.day, now.year, now.hour,
                         now.minute, now.second);
  header += modeLine;
  header += "\n\n\n";
  header += kColumnHeading;
  header += "\n\n";
  return DosStreamWrite(stream, header);
}

std::string FormatReportLine(std::uint32_t listPosition) {
  const FileRecord& file = ListFile(listPosition);
  const FoundEntry& found = file.found;
  const std::string date = StringPrintf("%2d-%02d-%4d", (found.date >> 5) & 0x0F, found.date & 0x1F,
                                        (found.date >> 9) + 1980);
  return StringPrintf("%-67s%-13s%02d:%02d:%02d   % 10" PRId64 "   % 5" PRId64,
                      BuildFilePath(file).c_str(), date.c_str(), found.time >> 11,
                      (found.time >> 5) & 0x3F, (found.time & 0x1F) * 2,
                      static_cast<std::int64_t>(found.size), static_cast<std::int64_t>(file.group));
}

bool WriteListBody(DosStream* stream) {
  std::string lines;
  for (std::uint32_t i = 0; i < Catalogue.DupCount; ++i) {
    lines += FormatReportLine(i);
    lines += '\n';
    if (lines.size() >= 64 * 1024) {
      if (!DosStreamWrite(stream, lines)) return false;
      lines.clear();
    }
  }
  return lines.empty() || DosStreamWrite(stream, lines);
}

}  // namespace vdx
