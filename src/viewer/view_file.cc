#include "viewer/view_file.h"

#include <cstring>
#include <iterator>

#include "core/key_input.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "viewer/file_pager.h"
#include "viewer/viewer_images.h"
#include "viewer/viewer_screen.h"
#include "viewer/viewer_state.h"

namespace vdx {
namespace {

ViewerStateRecord& S = ViewerState;

constexpr RawKey kRawEsc = 0x001B;
constexpr RawKey kRawF1 = 0xFF3B;
constexpr RawKey kRawHome = 0xFF47;
constexpr RawKey kRawUp = 0xFF48;
constexpr RawKey kRawPgUp = 0xFF49;
constexpr RawKey kRawLeft = 0xFF4B;
constexpr RawKey kRawRight = 0xFF4D;
constexpr RawKey kRawEnd = 0xFF4F;
constexpr RawKey kRawDown = 0xFF50;
constexpr RawKey kRawPgDn = 0xFF51;
constexpr RawKey kRawCtrlLeft = 0xFF73;
constexpr RawKey kRawCtrlRight = 0xFF74;
constexpr RawKey kRawCtrlPgDn = 0xFF76;
constexpr RawKey kRawCtrlHome = 0xFF77;
constexpr RawKey kRawCtrlPgUp = 0xFF84;

constexpr std::uint16_t kEndRepeats = 65535;

// The key loop's own state: a key that repeats by itself, how many more times,
// and whether the text is drawn after each repetition.
struct KeyLoop {
  RawKey repeatKey = 0;  // 0: none
  std::uint16_t repeatCount = 0;
  bool drawEachStep = true;
  bool repeating = false;       // the key being handled is a repetition
  bool progressShown = false;   // the End search shows its progress box
  std::uint64_t endLength = 0;  // the file's length when the End search began
};

enum class After { kRedraw, kNoRedraw, kLeave };

void Repeat(KeyLoop& loop, RawKey key, std::uint16_t times, bool drawEachStep) {
  loop.repeatKey = key;
  loop.repeatCount = times;
  loop.drawEachStep = drawEachStep;
}

After FromStep(Step step) { return step == Step::kNone ? After::kNoRedraw : After::kRedraw; }

After Leave(KeyLoop&) { return After::kLeave; }

After Help(KeyLoop&) {
  ShowViewerHelp();
  ReadRawKey();
  return After::kRedraw;
}

After Home(KeyLoop&) {
  PagerHome();
  return After::kRedraw;
}

// Whether file offset `length` falls within the page, after its first line,
// in a block that does not reach the end of the file: the last text row then
// shows the last line before it.
bool PageReaches(std::uint64_t length) {
  const int next = S.topLine + kTextRows;
  return !S.lastBlock && next < S.lineCount && S.blockPos + S.LineIndex[S.topLine].start < length &&
         S.blockPos + S.LineIndex[next].start >= length;
}

// A look at the keyboard between the blocks of a long pass, as cheap as
// KeyWaiting: true when Esc was pressed. Any other key pressed meanwhile
// sounds the warning tone and is dropped, as during the program's other
// passes.
bool EscPressed() {
  if (!KeyWaiting()) return false;
  if (ReadRawKey() == kRawEsc) return true;
  Tone(kWarningTone);
  return false;
}

After End(KeyLoop& loop) {
  if (!loop.repeating) {
    if (S.EndMark.valid && S.blockPos != S.EndMark.blockPos) {
      RestoreEndMark();
      return After::kRedraw;
    }
    Repeat(loop, kRawEnd, kEndRepeats, false);
    loop.endLength = S.file->Length();
    loop.progressShown = !S.EndMark.valid;
    if (loop.progressShown) ShowEndProgress();
    return After::kRedraw;
  }
  loop.repeatCount = kEndRepeats;
  if (PageReaches(loop.endLength)) {
    // The file is being written faster than the search reads it: stop on the
    // page that ends where the file ended when End was pressed. That page is
    // not the end of the file, so it is not remembered.
    Repeat(loop, 0, 0, true);
    return After::kRedraw;
  }
  switch (StepDown()) {
    case Step::kNone:
      Repeat(loop, 0, 0, true);
      FinishEnd();
      break;
    case Step::kBlockMoved:
      if (loop.progressShown) DrawEndProgress(S.blockPos, S.fileLength);
      // The look at the keyboard also lets the terminal show the bar. Esc
      // stops the search on the page it has reached, which keeps its line
      // number; End goes on from there.
      if (EscPressed()) Repeat(loop, 0, 0, true);
      break;
    case Step::kMoved:
      break;
  }
  return After::kRedraw;
}

After Up(KeyLoop&) { return FromStep(StepUp()); }
After Down(KeyLoop&) { return FromStep(StepDown()); }

After PageUp(KeyLoop& loop) {
  Repeat(loop, kRawUp, kTextRows, false);
  return After::kNoRedraw;
}
After PageDown(KeyLoop& loop) {
  Repeat(loop, kRawDown, kTextRows, false);
  return After::kNoRedraw;
}
After ScrollUp(KeyLoop& loop) {
  Repeat(loop, kRawUp, kTextRows - 1, true);
  return After::kRedraw;
}
After ScrollDown(KeyLoop& loop) {
  Repeat(loop, kRawDown, kTextRows - 1, true);
  return After::kRedraw;
}

After Left(KeyLoop&) {
  if (S.hshift == 0) return After::kNoRedraw;
  --S.hshift;
  return After::kRedraw;
}
After Right(KeyLoop&) {
  if (S.hshift + 1 > kMaxShift) return After::kNoRedraw;
  ++S.hshift;
  return After::kRedraw;
}
After ScrollLeft(KeyLoop& loop) {
  Repeat(loop, kRawLeft, 40, true);
  return After::kRedraw;
}
After ScrollRight(KeyLoop& loop) {
  Repeat(loop, kRawRight, 40, true);
  return After::kRedraw;
}
After FirstColumn(KeyLoop&) {
  S.hshift = 0;
  return After::kRedraw;
}

After Tabs(KeyLoop&) {
  NextTabSetting();
  return After::kRedraw;
}
After HighBit(KeyLoop&) {
  ToggleHighBit();
  return After::kRedraw;
}

struct Binding {
  RawKey key;
  After (*action)(KeyLoop&);
};

constexpr Binding kBindings[] = {
    {kRawEsc, Leave},
    {kRawF1, Help},
    {kRawHome, Home},
    {kRawEnd, End},
    {kRawUp, Up},
    {kRawDown, Down},
    {kRawPgUp, PageUp},
    {kRawPgDn, PageDown},
    {kRawCtrlPgUp, ScrollUp},
    {kRawCtrlPgDn, ScrollDown},
    {kRawLeft, Left},
    {kRawRight, Right},
    {kRawCtrlLeft, ScrollLeft},
    {kRawCtrlRight, ScrollRight},
    {kRawCtrlHome, FirstColumn},
    {'T', Tabs},
    {'t', Tabs},
    {'W', HighBit},
    {'w', HighBit},
};

After Dispatch(RawKey key, KeyLoop& loop) {
  for (const Binding& binding : kBindings) {
    if (binding.key == key) return binding.action(loop);
  }
  Tone(kWarningTone);
  return After::kNoRedraw;
}

// Every page drawn is first made again for the file's length now.
void Redraw() {
  FollowFileLength();
  DrawText();
  DrawStatus();
}

void RunKeyLoop() {
  KeyLoop loop;
  for (;;) {
    RawKey key;
    loop.repeating = loop.repeatKey != 0 && loop.repeatCount > 0;
    if (loop.repeating) {
      key = loop.repeatKey;
      --loop.repeatCount;
    } else {
      if (loop.repeatKey != 0) {
        loop.repeatKey = 0;
        if (!loop.drawEachStep) {
          Redraw();
          loop.drawEachStep = true;
        }
      }
      // Keys typed during a long pass (End on a large file) were meant for
      // a page that is no longer shown.
      DropTypeAheadAfterLongWork();
      key = ReadRawKey();
    }
    // A key read acts on the file as it is now: it may have changed while
    // the viewer waited.
    const bool remade = !loop.repeating && FollowFileLength();
    After after = Dispatch(key, loop);
    if (remade && after == After::kNoRedraw) after = After::kRedraw;
    if (after == After::kLeave) return;
    if (after == After::kNoRedraw) continue;
    if (loop.repeatKey != 0 && !loop.drawEachStep) continue;
    Redraw();
  }
}

}  // namespace

ViewResult ViewFile(std::string_view path) {
  S = ViewerStateRecord{};
  SetTabStops(8);
  auto* screenSave = static_cast<std::uint8_t*>(MemAlloc(kVideoBytes));
  if (screenSave == nullptr) return ViewResult::kNoMemory;
  auto* block = static_cast<std::uint8_t*>(MemAlloc(kBlockBytes));
  if (block == nullptr) {
    MemFree(screenSave);
    return ViewResult::kNoMemory;
  }
  const int handle = DosOpenRead(path);
  const std::int64_t length = handle < 0 ? -1 : DosFileLength(handle);
  if (length <= 0) {
    if (handle >= 0) DosClose(handle);
    MemFree(block);
    MemFree(screenSave);
    return length == 0 ? ViewResult::kEmpty : ViewResult::kCannotOpen;
  }
  HandleFile file(handle);
  S.file = &file;
  S.block = block;
  S.fileLength = static_cast<std::uint64_t>(length);

  Tone(kWarningTone);
  std::memcpy(screenSave, VideoMemory(), kVideoBytes);
  PutImage(ViewerFrame(), 0, 0);
  const std::uint16_t cursorShape = BiosGetCursorShape();
  BiosSetCursorShape(0x2020);
  const int cursorX = ConWhereX();
  const int cursorY = ConWhereY();
  const std::uint8_t textAttr = ConGetTextAttr();
  ConWindow(1, 1, kScreenCols, kScreenRows);
  ConTextAttr(0x70);

  ShowHostPath(path);
  PagerHome();
  Redraw();
  ShowViewedPath(path);
  RunKeyLoop();

  std::memcpy(VideoMemory(), screenSave, kVideoBytes);
  VideoChanged();
  ConGotoXY(cursorX, cursorY);
  BiosSetCursorShape(cursorShape);
  ConTextAttr(textAttr);
  DosClose(handle);
  MemFree(block);
  MemFree(screenSave);
  S.EndMark.valid = false;
  S.file = nullptr;
  S.block = nullptr;
  return ViewResult::kShown;
}

}  // namespace vdx
