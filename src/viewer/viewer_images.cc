/*
 * Builds the viewer's fixed screen pictures and copies them to the screen. Each picture is
 * described row by row as coloured runs of Unicode text, which the builder flattens into pairs of
 * a code page 437 character and its attribute. The three accessors build their picture on the
 * first call and return the same object afterwards, so a row of the wrong width stops the program
 * when that picture is first requested, not at startup.
 */
#include "viewer/viewer_images.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace vdx {
namespace {

// A run of cells in one attribute, written as the Unicode text code page 437
// shows.
struct Run {
  // The high hex digit is the background and the low one the foreground: 0x74 is red (4) on light
  // grey (7).
  std::uint8_t attr;
  std::u32string text;
};

// The count must not be negative: the cast would turn it into a huge size.
std::u32string Times(char32_t ch, int n) { return std::u32string(static_cast<std::size_t>(n), ch); }

// Rows are added from top to bottom, and the column count given at the start holds for all of
// them.
class ImageBuilder {
 public:
  explicit ImageBuilder(int cols) { image_.cols = cols; }
  ImageBuilder& Row(std::initializer_list<Run> runs) {
    const std::size_t begin = image_.cells.size();
    for (const Run& run : runs) {
      // With 32-bit characters, each element of the text is one screen cell, so U"↑↓←→" counts as
      // four columns.
      for (char32_t ch : run.text) {
        image_.cells.push_back(UnicodeToCp437(ch));
        image_.cells.push_back(run.attr);
      }
    }
    // A row of the wrong width is a mistake in the description below.
    if (image_.cells.size() - begin != static_cast<std::size_t>(image_.cols) * 2) std::abort();
    // Counted only after the width check, so the cell data stays at rows * cols * 2 bytes.
    ++image_.rows;
    return *this;
  }
  // Moves the image out, so this must be the last call on a builder.
  ScreenImage Done() { return std::move(image_); }

 private:
  ScreenImage image_;
};

constexpr std::uint8_t kLabel = 0x74;  // red on light grey: labels and key names
constexpr std::uint8_t kPlain = 0x70;  // black on light grey
constexpr std::uint8_t kText = 0x1E;   // yellow on blue: the text area

ScreenImage BuildFrame() {
  ImageBuilder frame(80);
  frame.Row({{kPlain, U" "},
             {kLabel, U" Line :"},
             {kPlain, U" 1        "},
             {kLabel, U"Col :"},
             {kPlain, U" 1      "},
             {kLabel, U"File :"},
             {kPlain, Times(U' ', 43)}});
  // With the header above and the key line below, these 23 rows make a picture of 25 rows.
  for (int row = 1; row <= 23; ++row) frame.Row({{kText, Times(U' ', 80)}});
  frame.Row({{kPlain, U" "},    {kLabel, U"  "},   {kPlain, Times(U' ', 12)},
             {kLabel, U"F1"},   {kPlain, U"·"},    {kLabel, U"↑↓←→"},
             {kPlain, U"·"},    {kLabel, U"PgUp"}, {kPlain, U"·"},
             {kLabel, U"PgDn"}, {kPlain, U"·"},    {kLabel, U"Home"},
             {kPlain, U"·"},    {kLabel, U"End"},  {kPlain, U"·"},
             {kLabel, U"Esc"},  {kPlain, U"·"},    {kLabel, U"T"},
             {kPlain, U"·"},    {kLabel, U"W"},    {kPlain, U" │ "},
             {kLabel, U"Ctrl"}, {kPlain, U" - "},  {kLabel, U"PgUp"},
             {kPlain, U"·"},    {kLabel, U"PgDn"}, {kPlain, U"·"},
             {kLabel, U"←→"},   {kPlain, U"·"},    {kLabel, U"Home"},
             {kPlain, U"    "}});
  return frame.Done();
}

// One row of the help table: key text in 15 columns, function text in 23.
Run HelpRow(std::u32string key, std::u32string function) {
  // Pads short text and cuts long text, so the row is 2 + 15 + 2 + 23 + 1 = 43 cells whatever is
  // passed. Text that is too long therefore loses its end without tripping the width check.
  key.resize(15, U' ');
  function.resize(23, U' ');
  return {kPlain, U"│ " + key + U"│ " + function + U"│"};
}

ScreenImage BuildHelpBox() {
  ImageBuilder box(43);
  box.Row({{kPlain, U"┌" + Times(U'─', 18) + U" Help " + Times(U'─', 17) + U"┐"}});
  box.Row({{kPlain, U"│     "},
           {kLabel, U"Keys"},
           {kPlain, Times(U' ', 14)},
           {kLabel, U"Function"},
           {kPlain, Times(U' ', 10) + U"│"}});
  // The junction stands in column 17, counted from 0, where HelpRow puts its middle bar after 2 +
  // 15 cells. The closing line under the table must keep the same split.
  box.Row({{kPlain, U"├" + Times(U'─', 16) + U"┬" + Times(U'─', 24) + U"┤"}});
  box.Row({HelpRow(U"Esc", U"Exit Viewer")});
  box.Row({HelpRow(U"F1", U"This screen")});
  box.Row({HelpRow(U"Home", U"Goto top of file")});
  box.Row({HelpRow(U"End", U"Goto bottom of file")});
  box.Row({HelpRow(U"PgUp", U"Page up one screen")});
  box.Row({HelpRow(U"PgDn", U"Page down one screen")});
  box.Row({HelpRow(U"Arrow Keys", U"Scroll one char")});
  box.Row({HelpRow(U"Ctrl Home", U"Jump to column 1")});
  box.Row({HelpRow(U"Ctrl Right/Left", U"Animated scroll")});
  box.Row({HelpRow(U"Ctrl PgUp/PgDn", U"Animated scroll")});
  box.Row({HelpRow(U"W key", U"Toggle bit 8")});
  box.Row({HelpRow(U"T key", U"Toggle 0/4/8 tab width")});
  box.Row({{kPlain, U"├" + Times(U'─', 16) + U"┴" + Times(U'─', 24) + U"┤"}});
  box.Row({{kPlain, U"│   Lines over 256 characters are split   │"}});
  box.Row({{kPlain, U"└" + Times(U'─', 41) + U"┘"}});
  return box.Done();
}

constexpr std::uint8_t kBox = 0x4F;  // bright white on red
constexpr std::uint8_t kBar = 0x4D;  // light magenta on red

ScreenImage BuildProgressBox() {
  ImageBuilder box(32);
  box.Row({{kBox, U"┌" + Times(U'─', 9) + U"[ Progress ]" + Times(U'─', 9) + U"┐"}});
  box.Row({{kBox, U"│"}, {kBar, U"┤"}, {kBox, Times(U'·', 29) + U"│"}});
  box.Row({{kBox, U"└" + Times(U'─', 30) + U"┘"}});
  return box.Done();
}

}  // namespace

// The reference stays valid until the program ends, so callers need not copy the image.
const ScreenImage& ViewerFrame() {
  static const ScreenImage image = BuildFrame();
  return image;
}

const ScreenImage& ViewerHelpBox() {
  static const ScreenImage image = BuildHelpBox();
  return image;
}

const ScreenImage& EndProgressBox() {
  static const ScreenImage image = BuildProgressBox();
  return image;
}

// Takes a top left corner counted from 0, while the console call gets inclusive corners counted
// from 1. An image of 80 by 25 at 0, 0 thus covers 1, 1 to 80, 25, and no extra 1 is added at the
// right and bottom. Nothing is clipped here.
void PutImage(const ScreenImage& image, int row, int col) {
  ConPutText(col + 1, row + 1, col + image.cols, row + image.rows, image.cells.data());
}

}  // namespace vdx
