// The files written beside the report when the platform options name them:
// the host list (--host-list=FILE) and the JSON document (--json=FILE).
#ifndef VDX_REPORT_HOST_OUTPUTS_H_
#define VDX_REPORT_HOST_OUTPUTS_H_

#include <string_view>

namespace vdx {

// Writes each of the two files that was named, afresh, from the duplicate
// list: the same groups in the same order as the report. `reportName` is the
// DOS path of the list file just written, which neither may write over (nor
// may the JSON document write over the host list). A file the scan
// catalogued (the same device and inode as one of its records) is never
// written over either. Each file is written whole under a temporary name and
// then renamed into place, so one that cannot be written is left as it was
// (or missing). When a file is refused or cannot be written, shows a notice
// that says which, and returns false.
bool WriteHostOutputs(std::string_view reportName);

}  // namespace vdx

#endif  // VDX_REPORT_HOST_OUTPUTS_H_
