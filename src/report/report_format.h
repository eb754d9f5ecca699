// The list file: a text report of the duplicate list, a nine-line header and
// one line per list entry, in list order.
#ifndef VDX_REPORT_REPORT_FORMAT_H_
#define VDX_REPORT_REPORT_FORMAT_H_

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

namespace vdx {

// Writes the header (title, creation line with the list file name and the
// clock's date and time, mode line, column heading). False when a write
// failed.
bool WriteListHeader(DosStream* stream);
// Writes one line for each entry of the duplicate list. False when a write
// failed.
bool WriteListBody(DosStream* stream);

// The body line of one list position, without its line end.
std::string FormatReportLine(std::uint32_t listPosition);
// The same line appended to `out`.
void AppendReportLine(std::string& out, std::uint32_t listPosition);

}  // namespace vdx

#endif  // VDX_REPORT_REPORT_FORMAT_H_
