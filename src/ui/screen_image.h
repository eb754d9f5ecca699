// Fixed screen images: rectangles of character and attribute cells that a
// dialog or the viewer puts on the screen whole; a dialog saves the area
// first and puts it back when it closes.
#ifndef VDX_UI_SCREEN_IMAGE_H_
#define VDX_UI_SCREEN_IMAGE_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace vdx {

// One attribute of an image, named by a letter in the image's rows.
struct ImageColour {
  char letter;
  std::uint8_t attribute;
};

// One row of an image as written in its description: the characters as UTF-8
// text (box-drawing and block characters as themselves) and, column by
// column, the letter of each cell's attribute.
struct ImageRow {
  std::u8string_view text;
  std::string_view colours;
};

struct ScreenImage {
  int top = 0;  // screen position of the top-left cell, from 0 (where the image has one)
  int left = 0;
  int rows = 0;
  int cols = 0;
  // Character and attribute byte of each cell, row by row.
  std::vector<std::uint8_t> cells;
};

// Builds an image placed at (top, left) from its rows. Every row must have
// `cols` characters and `cols` colour letters, every character must exist in
// code page 437 and every letter must be in `colours`; otherwise the image is
// empty (rows 0), which tests of the images catch.
ScreenImage BuildImage(int top, int left, int cols, const std::vector<ImageRow>& rows,
                       const std::vector<ImageColour>& colours);

// A saved screen area: the cells under an image, taken when the image is put
// on the screen and put back by Restore (or at the latest on destruction),
// with the console's text attribute, which the dialogs set for their rows.
class SavedArea {
 public:
  // Saves the cells that `image` covers and puts the image there.
  explicit SavedArea(const ScreenImage& image);
  ~SavedArea();
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;

  // Puts the saved cells back; does nothing the second time.
  void Restore();

 private:
  int top_, left_, rows_, cols_;
  std::uint8_t attribute_;
  std::vector<std::uint8_t> saved_;
  bool restored_ = false;
};

}  // namespace vdx

#endif  // VDX_UI_SCREEN_IMAGE_H_
