// Numbers and paths fitted to the width of a screen field.
#ifndef VDX_UI_FIT_TEXT_H_
#define VDX_UI_FIT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// `value` as "% *lld" writes it: right-aligned in `width` columns with at
// least one blank before it (so possibly wider than `width`).
std::string BlankNumber(std::uint64_t value, int width);
// `value` right-aligned in `width` columns ("% *lld"), or, when that is too
// wide, shortened with a unit (K, M, G, T of 1024) so that it fits.
std::string FitFigure(std::uint64_t value, int width);
// A part and its whole in one form, each in `width` columns: `part`
// right-aligned ("% *lld") and `whole` left-aligned ("%-*lld"), both exact
// while the whole fits exactly, else both in the unit (K, M, G, T of 1024)
// that the whole needs to fit. Never "9766K of 10000000".
void FitFigurePair(std::uint64_t part, std::uint64_t whole, int width, std::string& partText,
                   std::string& wholeText);
// A count in `width` columns: exact when it fits (first with a leading blank,
// then without), else in thousands (K), millions (M) ...
std::string FitCount(std::uint64_t value, int width);
// `text` cut to `width` columns by keeping its end after "...".
std::string FitPathText(std::string_view text, std::size_t width);

}  // namespace vdx

#endif  // VDX_UI_FIT_TEXT_H_
