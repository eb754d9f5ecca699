// printf-style formatting into a std::string, without a length limit.
#ifndef VDX_PLATFORM_HOST_STRING_PRINTF_H_
#define VDX_PLATFORM_HOST_STRING_PRINTF_H_

#include <cstdarg>
#include <string>

namespace vdx {

// The formatted text; `ok` (when given) is false for a format the C library
// refuses, and the text is then empty.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, va_list args, bool* ok = nullptr);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_STRING_PRINTF_H_
