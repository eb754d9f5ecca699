// The on-line help text shown in the help window.
#ifndef VDX_UI_HELP_TEXT_H_
#define VDX_UI_HELP_TEXT_H_

namespace vdx {

// Rows of the help window's buffer.
inline constexpr int kHelpLineCount = 384;

// The lines of the help text, each at most 75 characters, ended by a null
// entry. Line i goes to row i of the help window.
extern const char* const HelpText[];

}  // namespace vdx

#endif  // VDX_UI_HELP_TEXT_H_
