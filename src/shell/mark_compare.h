// Mark and compare: F6 marks one file of the list (or moves or removes the
// mark), F7 compares the file under the cursor bar with the marked one byte
// by byte and says on the message line how that went.
#ifndef VDX_SHELL_MARK_COMPARE_H_
#define VDX_SHELL_MARK_COMPARE_H_

namespace vdx {

// F6. Marks the entry under the bar, moves the mark there from another
// entry, or removes it from this one. True when the cursor bar must be drawn
// again (in the marked colour or not); false, after the notice, on an empty
// list.
bool ToggleMark();

// F7 on a list that is not empty: compares the file under the bar with the
// marked file. Neither file is written; both are closed on every path.
void CompareWithMarked();

}  // namespace vdx

#endif  // VDX_SHELL_MARK_COMPARE_H_
