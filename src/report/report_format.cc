#include "report/report_format.h"

#include <cstring>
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

namespace {

// Writes the two decimal digits of 0..99 at `out`; returns the end.
char* PutTwoDigits(char* out, unsigned value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

char* PutBlanks(char* out, std::size_t count) {
  std::memset(out, ' ', count);
  return out + count;
}

// Writes `value` as printf's "% <width>" conversion writes it: a blank (or
// the minus sign) before the digits, the whole right-aligned in `width`.
char* PutSignedField(char* out, std::int64_t value, std::size_t width) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  const std::size_t length = static_cast<std::size_t>(end - p);
  if (length < width) out = PutBlanks(out, width - length);
  std::memcpy(out, p, length);
  return out + length;
}

}  // namespace

void AppendReportLine(std::string& out, std::uint32_t listPosition) {
  const FileRecord& file = ListFile(listPosition);
  const FoundEntry& found = file.found;
  // The path, left-aligned in 67 columns.
  const std::size_t pathStart = out.size();
  AppendDirPath(out, file.dir);
  out.append(found.name, RecordNameLength(found.name));
  const std::size_t pathLength = out.size() - pathStart;
  if (pathLength < 67) out.append(67 - pathLength, ' ');

  // The rest has a bounded length: it is made in place and appended whole.
  char tail[80];
  char* p = tail;
  // The date as m-dd-yyyy, the month right-aligned in two columns, the whole
  // left-aligned in 13.
  const unsigned date = found.date;
  const unsigned month = (date >> 5) & 0x0F;
  *p++ = month >= 10 ? static_cast<char>('0' + month / 10) : ' ';
  *p++ = static_cast<char>('0' + month % 10);
  *p++ = '-';
  p = PutTwoDigits(p, date & 0x1F);
  *p++ = '-';
  const unsigned year = (date >> 9) + 1980;
  p = PutTwoDigits(p, year / 100);
  p = PutTwoDigits(p, year % 100);
  p = PutBlanks(p, 3);
  const unsigned time = found.time;
  p = PutTwoDigits(p, time >> 11);
  *p++ = ':';
  p = PutTwoDigits(p, (time >> 5) & 0x3F);
  *p++ = ':';
  p = PutTwoDigits(p, (time & 0x1F) * 2);
  p = PutBlanks(p, 3);
  p = PutSignedField(p, static_cast<std::int64_t>(found.size), 10);
  p = PutBlanks(p, 3);
  p = PutSignedField(p, static_cast<std::int64_t>(file.group), 5);
  out.append(tail, static_cast<std::size_t>(p - tail));
}

std::string FormatReportLine(std::uint32_t listPosition) {
  std::string line;
  AppendReportLine(line, listPosition);
  return line;
}

// The body's lines end in CR LF as the file holds them, so that they go to
// the stream as they stand, untranslated, in blocks.
bool WriteListBody(DosStream* stream) {
  std::string lines;
  for (std::uint32_t i = 0; i < Catalogue.DupCount; ++i) {
    // The list's records lie all over the pool: asking for one a little
    // ahead hides most of the memory's latency; a little less far ahead,
    // that record has arrived and its directory's is asked for.
    if (i + 32 < Catalogue.DupCount) {
      const char* record = reinterpret_cast<const char*>(&ListFile(i + 32));
      __builtin_prefetch(record);
      __builtin_prefetch(record + sizeof(FileRecord) - 1);
    }
    if (i + 16 < Catalogue.DupCount) __builtin_prefetch(&DirAt(ListFile(i + 16).dir));
    AppendReportLine(lines, i);
    lines += "\r\n";
    if (lines.size() >= 64 * 1024) {
      if (!DosStreamWriteBytes(stream, lines)) return false;
      lines.clear();
    }
  }
  return lines.empty() || DosStreamWriteBytes(stream, lines);
}

}  // namespace vdx
