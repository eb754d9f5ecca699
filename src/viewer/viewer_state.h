// The state of the file viewer: one instance, reset by every ViewFile. The
// pager (file_pager.h) owns the block and its line index; the screen side
// (viewer_screen.h) owns the display options.
#ifndef VDX_VIEWER_VIEWER_STATE_H_
#define VDX_VIEWER_VIEWER_STATE_H_

#include <cstddef>
#include <cstdint>

namespace vdx {

inline constexpr int kBlockBytes = 12288;  // bytes of the file held at once
inline constexpr int kBlockStep = 6144;    // blocks normally start at multiples of this
inline constexpr int kMaxLines = 1000;     // entries of the line index
inline constexpr int kPieceBytes =
    256;                                // longer lines are cut at file offsets of multiples of this
inline constexpr int kTextRows = 23;    // screen rows 1 to 23 show the text
inline constexpr int kMaxShift = 1967;  // largest first display column shown

// The viewed file as the pager reads it.
class PagerFile {
 public:
  virtual ~PagerFile() = default;
  // Reads up to `count` bytes from `offset` on into `buffer`: the number of
  // bytes read, 0 at the end of the file and when the read failed (the file
  // shrank, vanished or cannot be read any more).
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
  // The file's length now; the largest value when it cannot be told.
  virtual std::uint64_t Length() { return UINT64_MAX; }
};

// One display line of the block: its first byte and its length, the line
// end not included.
struct LineEntry {
  std::uint16_t start = 0;
  std::uint16_t length = 0;
};

// The last page, remembered the first time End reaches the end of the file.
struct EndMarkRecord {
  bool valid = false;
  std::uint64_t blockPos = 0;
  std::uint64_t lineNo = 0;
  std::int16_t topLine = 0;
  bool anchored = false;
};

// Display options.
inline constexpr std::uint16_t kShowHighBit = 2;  // bytes unchanged; cleared: top bit stripped
inline constexpr std::uint16_t kNoTabs = 4;       // tabs shown as glyphs, not expanded

struct ViewerStateRecord {
  PagerFile* file = nullptr;
  // The file's length the view was made for (when it was opened, or when it
  // was last seen to change); also the End progress bar's scale.
  std::uint64_t fileLength = 0;
  // The file's first bytes as the block at 0 last held them, by their length
  // and a hash: a
  // file whose length changed is taken to be the one viewed, cut short or
  // appended to, only while they still read the same.
  std::uint16_t headLen = 0;
  std::uint64_t headHash = 0;
  std::uint8_t* block = nullptr;  // kBlockBytes, allocated per view
  std::uint64_t blockPos = 0;     // file offset of the block
  std::uint16_t readLen = 0;      // bytes read into the block
  std::uint16_t blockLen = 0;     // bytes of the block the line index covers
  bool lastBlock = false;         // the index covers the end of the file
  // Entry 0 begins a display line. True for the block at offset 0 and for a
  // block read from a known line start; false for a block at a multiple of
  // kBlockStep, whose entry 0 is usually the tail of a line that began in the
  // block before, and is then never shown.
  bool anchored = true;
  LineEntry LineIndex[kMaxLines];
  std::int16_t lineCount = 0;
  std::int16_t topLine = 0;  // entry on the first text row
  std::uint64_t lineNo = 1;  // display line number of the first text row, from 1
  std::int16_t hshift = 0;   // first display column shown, 0 to kMaxShift
  std::uint16_t viewOptions = kShowHighBit;
  std::uint16_t tabWidth = 8;  // 8, 4, or 2 standing for no expansion
  bool statusDirty = true;     // the option indicators must be rewritten
  EndMarkRecord EndMark;
};
extern ViewerStateRecord ViewerState;

}  // namespace vdx

#endif  // VDX_VIEWER_VIEWER_STATE_H_
