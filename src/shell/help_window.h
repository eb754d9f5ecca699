// The help window (F1): the help text, written into HelpWindow once at
// start-up, scrolled a line or a page at a time until Esc.
#ifndef VDX_SHELL_HELP_WINDOW_H_
#define VDX_SHELL_HELP_WINDOW_H_

namespace vdx {

// Visible lines of the help window.
inline constexpr int kHelpVisibleLines = 21;

// Shows the help window from its first line, moves it with Up, Down, PgUp,
// PgDn, Home and End (other keys are ignored silently) and hides it after
// Esc, the kit putting back the main screen beneath it.
void ShowHelp();

}  // namespace vdx

#endif  // VDX_SHELL_HELP_WINDOW_H_
