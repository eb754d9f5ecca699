/*
 * Turns rows of text and colour letters into character and attribute cells, and swaps such an
 * image with the screen area beneath it. BuildImage checks each cell as it appends, and one bad
 * cell discards the whole image. SavedArea reads the old cells before it writes the new ones, and
 * holds them until Restore or the destructor.
 */
#include "ui/screen_image.h"

#include <string>

#include "platform/platform.h"

namespace vdx {

namespace {

// The code points of a row's text; a byte that is not valid UTF-8 becomes a
// code point no cell can show, so that BuildImage refuses the row.
std::u32string Decode(std::u8string_view text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t ch = 0;
    out += DecodeUtf8(bytes, at, ch) ? ch : U'\uFFFD';
  }
  return out;
}

}  // namespace

ScreenImage BuildImage(int top, int left, int cols, const std::vector<ImageRow>& rows,
                       const std::vector<ImageColour>& colours) {
  ScreenImage image{top, left, 0, cols, {}};
  for (const ImageRow& row : rows) {
    const std::u32string text = Decode(row.text);
    // The text is counted in code points, since a box-drawing character takes three UTF-8 bytes
    // but one cell.
    if (static_cast<int>(text.size()) != cols || static_cast<int>(row.colours.size()) != cols) {
      return ScreenImage{top, left, 0, cols, {}};
    }
    for (int col = 0; col < cols; ++col) {
      const char32_t ch = text[static_cast<std::size_t>(col)];
      const std::uint8_t code = UnicodeToCp437(ch);
      const char letter = row.colours[static_cast<std::size_t>(col)];
      const ImageColour* colour = nullptr;
      for (const ImageColour& c : colours) {
        if (c.letter == letter) colour = &c;
      }
      // A '?' from the conversion means no such character, unless the text itself has one there.
      if ((code == '?' && ch != U'?') || colour == nullptr)
        return ScreenImage{top, left, 0, cols, {}};
      image.cells.push_back(code);
      image.cells.push_back(colour->attribute);
    }
    ++image.rows;
  }
  return image;
}

SavedArea::SavedArea(const ScreenImage& image)
    : top_(image.top),
      left_(image.left),
      rows_(image.rows),
      cols_(image.cols),
      attribute_(ConGetTextAttr()) {
  saved_.resize(static_cast<std::size_t>(rows_ * cols_ * 2));
  // Corners count from 1 and are inclusive: left 0 with 80 columns gives 1 to 80.
  ConGetText(left_ + 1, top_ + 1, left_ + cols_, top_ + rows_, saved_.data());
  ConPutText(left_ + 1, top_ + 1, left_ + cols_, top_ + rows_, image.cells.data());
}

SavedArea::~SavedArea() { Restore(); }

void SavedArea::Restore() {
  if (restored_) return;
  // Keeps the destructor from putting old cells over anything drawn after an explicit Restore.
  restored_ = true;
  ConPutText(left_ + 1, top_ + 1, left_ + cols_, top_ + rows_, saved_.data());
  ConTextAttr(attribute_);
}

}  // namespace vdx
