// F9: asks for the list file's name, guards directories, protected files and
// existing files, and writes the report into it.
#ifndef VDX_REPORT_OUTPUT_DIALOG_H_
#define VDX_REPORT_OUTPUT_DIALOG_H_

namespace vdx {

inline constexpr const char* kDefaultListFile = "VDXLIST.LOG";

void OutputList();

}  // namespace vdx

#endif  // VDX_REPORT_OUTPUT_DIALOG_H_
