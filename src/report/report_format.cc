#include "report/report_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "catalog/record_pool.h"
#include "frame/run_state.h"

namespace vdx {

namespace {

constexpr int kTitleRule = 113;
constexpr const char* kColumnHeading =
    "        Path and file name                                         File date    File time"
    "   File size   Group";

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (length < static_cast<int>(sizeof buffer)) {
    text.assign(buffer, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace

bool WriteListHeader(DosStream* stream) {
  const std::string title = ProgramTitle();
  int blanks = (kTitleRule - static_cast<int>(title.size())) / 2;
  if (blanks < 1) blanks = 1;
  const DosDateTime now = DosGetDateTime();
  const char* modeLine = ScanSettings.Mode == kModeAlias
                             ? "Duplicates found by comparison of contents using ALIAS mode."
                             : "Duplicates found by comparison of file NAMES.";
  std::string header = Printf("%*s%s\n\n", blanks, " ", title.c_str());
  header += Printf("Duplicate file list %s created on %d/%d/%d at %02d:%02d:%02d\n\n",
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
  const std::string date = Printf("%2d-%02d-%4d", (found.date >> 5) & 0x0F, found.date & 0x1F,
                                  (found.date >> 9) + 1980);
  return Printf("%-67s%-13s%02d:%02d:%02d   % 10" PRId64 "   % 5" PRId64,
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
