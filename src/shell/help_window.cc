/*
 * Scrolls the help text by a single number, the text line on the window's top row: NextOrigin
 * turns a key into a new origin, and ShowHelp scrolls only when it differs.
 */
#include "shell/help_window.h"

#include <algorithm>

#include "core/key_input.h"
#include "platform/platform.h"
#include "ui/help_text.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

// At this origin the text's last line stands on the bottom row: 100 lines would give 100 - 21 =
// 79, and PgDn from 70 would stop there instead of at 91.
constexpr int kLastOrigin = kHelpLineCount - kHelpVisibleLines;

// The origin a key moves the view to from `t`.
int NextOrigin(int t, KeyCode key) {
  switch (key) {
    case kKeyUp:
      return t > 0 ? t - 1 : t;
    case kKeyDown:
      return t < kLastOrigin ? t + 1 : t;
    case kKeyPgUp:
      return std::max(t - kHelpVisibleLines, 0);
    case kKeyPgDn:
      return std::min(t + kHelpVisibleLines, kLastOrigin);
    case kKeyHome:
      return 0;
    case kKeyEnd:
      return kLastOrigin;
    default:
      return t;
  }
}

}  // namespace

void ShowHelp() {
  int t = 0;
  WinScrollTo(HelpWindow, 0, 0);
  WinShow(HelpWindow, 1, 0);
  for (KeyCode key = ReadKey(); key != kKeyEsc; key = ReadKey()) {
    const int next = NextOrigin(t, key);
    if (next == t) continue;
    t = next;
    WinScrollTo(HelpWindow, t, 0);
  }
  WinShow(HelpWindow, 0, 0);
}

}  // namespace vdx
