// A file as one line of the duplicate list and of the report.
#ifndef VDX_UI_FILE_LINE_H_
#define VDX_UI_FILE_LINE_H_

#include <string>

#include "catalog/record_pool.h"

namespace vdx {

// " README.TXT      14:05  03-07-1990      1234": name, time, date and size
// in 44 columns. A size too wide for its 8 columns is shortened with a unit.
std::string FormatFileLine(const FileRecord& file);

}  // namespace vdx

#endif  // VDX_UI_FILE_LINE_H_
