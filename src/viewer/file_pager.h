// Paging through the viewed file: the block of kBlockBytes bytes, its line
// index, and the one-line steps every movement key is made of.
//
// Display lines are defined over the whole file: a line ends at a carriage
// return, a line feed or both together (CR LF), and a line of 256 bytes or more
// is cut at every file offset that is a multiple of 256 inside it (the first
// piece shorter when the line does not start on such an offset). The pager
// only ever holds one block, so it keeps two facts true after every step:
// the entries it shows are display lines of the file in file order, and
// `lineNo` counts them from the top of the file.
//
// Blocks start at multiples of kBlockStep. Where lines are so short that the
// line index fills up before the next block would take over (more than
// kMaxLines line ends in a block), a step reads the block from the top line's
// own offset instead (forward) or from shortly before it (back), so that every
// line is reached by Down from the top and by Up from the end.
#ifndef VDX_VIEWER_FILE_PAGER_H_
#define VDX_VIEWER_FILE_PAGER_H_

#include <cstdint>

#include "viewer/viewer_state.h"

namespace vdx {

// The file behind a DOS handle (open, read-only). A failing seek or read
// reads nothing, which the pager takes for the end of the file.
class HandleFile final : public PagerFile {
 public:
  explicit HandleFile(int handle) : handle_(handle) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;
  std::uint64_t Length() override;

 private:
  int handle_;
};

// Indexes the display lines of `count` bytes that lie at file offset
// `filePos`, into `index` (room for kMaxLines entries). Returns the number of
// entries; `covered` gets the number of bytes they cover: `count`, or less when
// the index filled up (the start of the entry that did not fit), and `full`
// tells whether it did. An unterminated text after the last line end is an
// entry only when `count` is below kBlockBytes (the end of the file was read);
// in a whole block it is left for the next block.
int IndexLines(const std::uint8_t* bytes, int count, std::uint64_t filePos, LineEntry* index,
               int& covered, bool& full);

// Reads the block at `pos` from ViewerState.file and indexes it; `anchored`
// says that `pos` is the start of a display line (offset 0 always is).
// Returns the number of entries, at least 1.
std::int16_t ReadBlock(std::uint64_t pos, bool anchored);

// The entry that contains block offset `offset` (0 for offsets before the
// first entry, the last entry for offsets past the index).
std::int16_t FindLine(std::int64_t offset);

enum class Step {
  kNone,        // nothing moved: the top or the end of the file
  kMoved,       // one line, in the same block
  kBlockMoved,  // one line, and another block was read
};
// One line down or up. Down stops when the last line stands on the first text
// row; Up stops at the first line of the file.
Step StepDown();
Step StepUp();

// The first page of the file.
void PagerHome();
// From the last line of the file on the first text row, puts the last line on
// the last text row (or the first line on the first row, for short files), and
// remembers this page in EndMark unless it holds one already.
void FinishEnd();
// Goes back to the page remembered in EndMark.
void RestoreEndMark();

// Keeps the line number true to the file when its length changed since the
// view was last made (it was cut short, appended to or rewritten): the view
// is made again from the last line of the block it holds that still reads as
// it did, keeping its top line, or the file's new last page when the file no
// longer reaches that line; without such a line it starts again at line 1.
// EndMark is forgotten. True when the view was made again (it needs a
// redraw). A change that keeps the length is not seen.
bool FollowFileLength();

}  // namespace vdx

#endif  // VDX_VIEWER_FILE_PAGER_H_
