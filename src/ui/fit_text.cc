/*
 * Fits numbers and paths into fixed-width fields. FitFigure and FitCount first take the exact form
 * from BlankNumber, whose length tells them whether it overflowed, and only then turn to WithUnit.
 * FitFigurePair has its own loop because one unit must serve both figures.
 */
#include "ui/fit_text.h"

#include <charconv>

namespace vdx {

std::string BlankNumber(std::uint64_t value, int width) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here.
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
  // Dividing the unrounded value each time keeps rounding errors from adding up: 10000000 in 8
  // columns gives 9765.625, then "   9766K".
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
  // Even the largest unit was too wide, so the field is filled with stars rather than overrun.
  return std::string(static_cast<std::size_t>(width), '*');
}

}  // namespace

std::string FitFigure(std::uint64_t value, int width) {
  std::string text = BlankNumber(value, width);
  if (static_cast<int>(text.size()) <= width) return text;
  return WithUnit(value, width, 1024.0, true);
}

void FitFigurePair(std::uint64_t part, std::uint64_t whole, int width, std::string& partText,
                   std::string& wholeText) {
  // The blank stands for "no unit", so that an index here equals the power of 1024 in `divisor`.
  static constexpr std::string_view kUnits = " KMGTP";
  const auto w = static_cast<std::size_t>(width);
  double divisor = 1.0;
  for (std::size_t unit = 0; unit < kUnits.size(); ++unit, divisor *= 1024.0) {
    const auto in = [&](std::uint64_t value) {
      std::string text = unit == 0 ? std::to_string(value)
                                   : std::to_string(static_cast<std::uint64_t>(
                                         static_cast<double>(value) / divisor + 0.5));
      if (unit != 0) text += kUnits[unit];
      return text;
    };
    wholeText = in(whole);
    // Only the whole is measured, so `part` must not exceed it or its text could outgrow the
    // field.
    if (wholeText.size() > w) continue;
    wholeText.resize(w, ' ');
    partText = in(part);
    // A blank before the part's digits, as "% *lld" gives, when there is room.
    if (partText.size() < w) partText.insert(0, w - partText.size(), ' ');
    return;
  }
  partText.assign(w, '*');
  wholeText.assign(w, '*');
}

std::string FitCount(std::uint64_t value, int width) {
  std::string text = BlankNumber(value, width);
  if (static_cast<int>(text.size()) <= width) return text;
  // Text that is too wide has exactly one leading blank, so dropping it loses no digit: 12345 in 5
  // columns.
  if (static_cast<int>(text.size()) - 1 <= width) return text.substr(1);
  return WithUnit(value, width, 1000.0, false);
}

std::string FitPathText(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  // Three columns or fewer leave no room for text after the dots, so the bare end is kept.
  if (width <= 3) return std::string(text.substr(text.size() - width));
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

}  // namespace vdx
