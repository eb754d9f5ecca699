// The files written beside the report when the platform options name them:
// the host list (--host-list=FILE) and the JSON document (--json=FILE).
#ifndef VDX_REPORT_HOST_OUTPUTS_H_
#define VDX_REPORT_HOST_OUTPUTS_H_

#include <string_view>

namespace vdx {

// Writes each of the two files that was named, afresh, from the duplicate
// list: the same groups in the same order as the report. `reportName` is the
// DOS path of the list file just written, which neither may write over (nor
// may the JSON document write over the host list). When a file cannot be
// opened or written, shows one notice that says which, and returns false.
bool WriteHostOutputs(std::string_view reportName);

}  // namespace vdx

#endif  // VDX_REPORT_HOST_OUTPUTS_H_
