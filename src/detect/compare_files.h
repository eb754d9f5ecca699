// The byte comparison of two open files, used by the interactive compare
// and as the plain reference of the content grouping.
#ifndef VDX_DETECT_COMPARE_FILES_H_
#define VDX_DETECT_COMPARE_FILES_H_

#include <cstdint>

namespace vdx {

// How the last CompareFiles went.
enum CompareStatusCode : std::int16_t {
  kCompareRan = 0,
  kCompareNotOpen = 1,   // one of the two handles was not an open file
  kCompareNoMemory = 2,  // the two 16000-byte buffers could not be had
};
extern std::int16_t CompareStatus;

// 1 when the two DOS handles read the same bytes from their current
// positions to their ends, else 0 (also when a read fails or the comparison
// could not run; CompareStatus says which).
std::int16_t CompareFiles(int a, int b);

}  // namespace vdx

#endif  // VDX_DETECT_COMPARE_FILES_H_
