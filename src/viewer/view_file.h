// The file viewer: a read-only pager for one file of any size, over the whole
// screen, until Esc. It reads the keyboard itself (never the key script) and
// puts back the screen, the cursor and its shape exactly as it found them.
#ifndef VDX_VIEWER_VIEW_FILE_H_
#define VDX_VIEWER_VIEW_FILE_H_

#include <string_view>

namespace vdx {

enum class ViewResult {
  kShown = 0,       // the file was shown and the user left with Esc
  kNoMemory = 1,    // the block or the screen save could not be allocated
  kCannotOpen = 2,  // the file cannot be opened
  kEmpty = 3,       // the file has length 0
};

// Views the file at a DOS path (drive, directories, name). The buffers are
// allocated through the platform and freed, the file closed, before it
// returns.
ViewResult ViewFile(std::string_view path);

}  // namespace vdx

#endif  // VDX_VIEWER_VIEW_FILE_H_
