/*
 * Holds the fixed pictures of the shell's pop-up windows and hands each out by reference. A
 * picture is a set of text rows with a parallel string of colour letters, and BuildImage joins
 * them using a table from letter to attribute byte. In that byte the high hex digit is the
 * background and the low one the text colour, so 0x3F and 0x3E differ only in the text. Three
 * pictures have their letters typed by hand, while the mask help works them out from its text.
 */
#include "shell/dialog_images.h"

#include <iterator>
#include <string>
#include <vector>

namespace vdx {

// Each image is written as it looks: one line of characters per row, and
// under it one letter per cell naming the cell's attribute.

const ScreenImage& DriveWindowImage() {
  // w: white on cyan; y: yellow on cyan, the highlighted words.
  static const ScreenImage image = BuildImage(
      4, 22, 35,
      {
          {u8"                                   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ╔═══════════════════════════╗   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║  Select Drives to Process ║   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ╠═══════════════════════════╣   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║  Use?    Drive     Size   ║   ", "wwwwwwyyyyyyyyyyyyywwwyyyyyywwwwwww"},
          {u8"   ╟───────────────────────────╢   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║                           ║   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║                           ║   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║                           ║   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║                           ║   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ╟───────────────────────────╢   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"   ║ Press Space Bar to select ║   ", "wwwwwwwwwwwyyyyyyyyywwwwwwwwwwwwwww"},
          {u8"   ║   Press Enter when done   ║   ", "wwwwwwwwwwwwwyyyyywwwwwwwwwwwwwwwww"},
          {u8"   ║    Press Esc to cancel    ║   ", "wwwwwwwwwwwwwwyyywwwwwwwwwwwwwwwwww"},
          {u8"   ╚═══════════════════════════╝   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
          {u8"                                   ", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      },
      {{'w', 0x3F}, {'y', 0x3E}});
  // The local static is built on the first call and lasts as long as the program, so callers may
  // keep the reference. Rows 6 to 9, counted from 0, are blank between the two thin rules; adding
  // or removing a row above them shifts every row below.
  return image;
}

// Seventeen rows of 44 cells, with six blank ones, 6 to 11, between the thin rules. Letters count
// cells, not bytes: in the row with the arrows, ten w's reach up to the first arrow, then three
// y's cover both arrows and the blank between them, though each arrow takes three bytes in UTF-8.
// When a text is reworded, its y's must move with the highlighted words.
const ScreenImage& RuleWindowImage() {
  // w: white on cyan; y: yellow on cyan, the highlighted words.
  static const ScreenImage image = BuildImage(4, 18, 44,
                                              {
                                                  {u8"                                            ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ╔════════════════════════════════════╗   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║         Tag copies by rule         ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ╠════════════════════════════════════╣   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║  Keep in each group:               ║   ",
                                                   "wwwwwwyyyywwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ╟────────────────────────────────────╢   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║                                    ║   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ╟────────────────────────────────────╢   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ║  Use ↑ ↓ to choose, Enter to tag   ║   ",
                                                   "wwwwwwwwwwyyywwwwwwwwwwwwyyyyywwwwwwwwwwwwww"},
                                                  {u8"   ║  Press Esc to leave the tags as is ║   ",
                                                   "wwwwwwwwwwwwyyywwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"   ╚════════════════════════════════════╝   ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                                  {u8"                                            ",
                                                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
                                              },
                                              {{'w', 0x3F}, {'y', 0x3E}});
  return image;
}

// The entry field is in row 3: brackets in cells 8 and 21 enclose twelve i cells, 9 to 20, just
// enough for a DOS name of eight characters, a dot and three more. The s cells run down the right
// edge from row 2 and along the bottom row from its fourth cell, so the shadow falls to the lower
// right. A wider field needs the text and the letters changed together, with both still 30 cells
// long.
const ScreenImage& MaskDialogImage() {
  // g: white on grey, the half-block sides; b: bright white on blue, the
  // frame; t: yellow on blue, the texts; k: cyan on blue, the key names;
  // f: the field's brackets, white on black; i: the field, blue on black;
  // s: the shadow, white on magenta.
  static const ScreenImage image = BuildImage(
      6, 24, 30,
      {
          {u8" ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ ", "gggggggggggggggggggggggggggggg"},
          {u8"▐┌─[ Enter file name mask ]─┐▌", "gbbbttttttttttttttttttttttbbbg"},
          {u8"▐│                          │▌", "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs"},
          {u8"▐│      [            ]      │▌", "gbbbbbbbfiiiiiiiiiiiifbbbbbbbs"},
          {u8"▐│                          │▌", "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs"},
          {u8"▐│  <Ret> - Accept entry    │▌", "gbtttkkkttttttttttttttttttttbs"},
          {u8"▐│  <Esc> - Abort function  │▌", "gbtttkkkttttttttttttttttttttbs"},
          {u8"▐│  <F1 > - Help            │▌", "gbbbtkkttbttttttbbbbbbbbbbbbbs"},
          {u8"▐└──────────────────────────┘▌", "gbbbbbbbbbbbbbbbbbbbbbbbbbbbbs"},
          {u8" ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ", "gggsssssssssssssssssssssssssss"},
      },
      {{'g', 0x71}, {'b', 0x1F}, {'t', 0x1E}, {'k', 0x1B}, {'f', 0x0F}, {'i', 0x01}, {'s', 0x51}});
  return image;
}

// Only the text is typed here, so rewording the help needs no colour letters, but each row must
// still fill 61 cells, frame included.
const ScreenImage& MaskHelpImage() {
  // Being static, the array can be used by the lambda below without a capture.
  static const std::u8string_view kRows[] = {
      u8"╒═══════════════════[ Scan mask help ]══════════════════════╕",
      u8"│                                                           │",
      u8"│  The filename mask is used to determine which files  VDX  │",
      u8"│  will remember while scanning the disk(s). The  standard  │",
      u8"│  DOS filespec including wildcards is accepted.            │",
      u8"│                                                           │",
      u8"│  For example, using '*.*' as the mask will force VDX  to  │",
      u8"│  consider  EVERY file during the duplicate  search.  Or,  │",
      u8"│  you  may  scan every file beggining with 'A'  by  using  │",
      u8"│  'A*.*'.                                                  │",
      u8"│                                                           │",
      u8"╘═══════════════════════════════════════════════════════════╛",
  };
  // The colours follow from the characters: the frame yellow, the title's
  // brackets and words bright white, the text light grey, every blank cyan.
  static const ScreenImage image = [] {
    // Owns the computed letters, one string per row in the order of kRows, until BuildImage has
    // run.
    std::vector<std::string> colours;
    std::vector<ImageRow> rows;
    for (const std::u8string_view text : kRows) {
      // The side bar is three bytes long in UTF-8, hence the 3. Text rows begin with it; the top
      // and bottom rows begin with corner characters and so count as frame rows.
      const bool frameRow = text.substr(0, 3) != u8"│";
      std::string& letters = colours.emplace_back();
      for (const char8_t ch : text) {
        // UTF-8 continuation bytes have the top bits 10. Skipping them leaves one letter per cell:
        // the side bar, E2 94 82, yields a letter for E2 alone. Without this each frame character
        // would give three letters, and the colours would run ahead of the text.
        if ((ch & 0xC0) == 0x80) continue;  // the rest of a box-drawing character
        // The blank is tested first, so blanks are cyan in frame rows too. In the title, "[ Scan"
        // becomes w, c, w, w, w, w, and the double line before it is all y. In a text row the side
        // bars give y and the words g.
        letters += ch == ' ' ? 'c' : ch >= 0x80 ? 'y' : frameRow ? 'w' : 'g';
      }
    }
    // A separate loop, because colours may move its strings while it grows; a reference or view
    // taken in the first loop could be left pointing at the old place. Here its size is final, and
    // it has exactly one entry for each row.
    for (std::size_t i = 0; i < std::size(kRows); ++i) rows.push_back({kRows[i], colours[i]});
    // These are the four letters the loop above can produce; a new one there needs its attribute
    // here.
    return BuildImage(5, 8, 61, rows, {{'y', 0x0E}, {'w', 0x0F}, {'g', 0x07}, {'c', 0x0B}});
  }();
  // The lambda ran once, when the static was first initialised; later calls come straight here
  // with the same image.
  return image;
}

}  // namespace vdx
