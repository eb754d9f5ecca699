#include "platform/host/string_printf.h"

#include <cstdio>

namespace vdx {

std::string StringVPrintf(const char* format, va_list args, bool* ok) {
  // One pass into a stack buffer covers nearly every call; a longer text is
  // formatted again at its full size.
  char buffer[256];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  std::string text;
  if (length >= 0 && length < static_cast<int>(sizeof buffer)) {
    text.assign(buffer, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  if (ok != nullptr) *ok = length >= 0;
  return text;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StringVPrintf(format, args);
  va_end(args);
  return text;
}

}  // namespace vdx
