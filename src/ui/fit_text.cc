#include "ui/fit_text.h"

#include <charconv>

namespace vdx {

std::string BlankNumber(std::uint64_t value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto length = static_cast<int>(end - digits);
  const int pad = length + 1 > width ? 1 : width - length;
  std::string text(static_cast<std::size_t>(pad), ' ');
  text.append(digits, end);
  return text;
}

namespace {

// `value` divided by 1024 (or 1000) until, rounded and followed by the unit
// letter, it fits `width` columns; `blank` keeps a blank before the digits.
std::string WithUnit(std::uint64_t value, int width, double step, bool blank) {
  static constexpr char kUnits[] = "KMGTP";
  double scaled = static_cast<double>(value);
  for (char unit : std::string_view(kUnits)) {
    scaled /= step;
    const auto rounded = static_cast<std::uint64_t>(scaled + 0.5);
    std::string text = blank ? BlankNumber(rounded, width - 1) : std::to_string(rounded);
    if (static_cast<int>(text.size()) + 1 > width) continue;
    text.insert(0, static_cast<std::size_t>(width - 1) - text.size(), ' ');
    return text + unit;
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

}  // namespace

std::string FitFigure(std::uint64_t value, int width) {
  std::string text = BlankNumber(value, width);
  if (static_cast<int>(text.size()) <= width) return text;
  return WithUnit(value, width, 1024.0, true);
}

std::string FitCount(std::uint64_t value, int width) {
  std::string text = BlankNumber(value, width);
  if (static_cast<int>(text.size()) <= width) return text;
  if (static_cast<int>(text.size()) - 1 <= width) return text.substr(1);
  return WithUnit(value, width, 1000.0, false);
}

std::string FitPathText(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= 3) return std::string(text.substr(text.size() - width));
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

}  // namespace vdx
