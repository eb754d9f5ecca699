/*
 * Turns a file record into one text line, unpacking the bit fields of its time and date.
 */
#include "ui/file_line.h"

#include <cstdio>

#include "ui/fit_text.h"

namespace vdx {

std::string FormatFileLine(const FileRecord& file) {
  const FoundEntry& found = file.found;
  char line[96];
  // The year field counts from 1980, so 10 prints as 1990.
  std::snprintf(line, sizeof line, " %-12s    %02d:%02d  %02d-%02d-%04d  %s", found.name,
                found.time >> 11, (found.time >> 5) & 0x3F, (found.date >> 5) & 0x0F,
                found.date & 0x1F, (found.date >> 9) + 1980, FitFigure(found.size, 8).c_str());
  return line;
}

}  // namespace vdx
