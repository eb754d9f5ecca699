// The window of the rules that tag copies (A): in a list of identical
// contents, the user picks the copy of each group that stays, and every
// other copy is tagged for F8 or L.
#ifndef VDX_SHELL_RULE_WINDOW_H_
#define VDX_SHELL_RULE_WINDOW_H_

#include <string>

namespace vdx {

// Opens the window over the list: one rule a row, picked with Up, Down and
// Enter. Enter replaces every tag by the rule's, redraws the page and says
// on the message line how many files in how many groups are tagged and what
// deleting them frees; Esc leaves the tags as they were. A list that is
// empty, or of equal names only, is refused with a notice. True when the
// tags were replaced (the bar must be drawn again).
bool TagByRule();

// The 36-character text of rule row `row` (0 to 5); the last names the
// directory of the file under the bar.
std::string RuleRowText(int row);

}  // namespace vdx

#endif  // VDX_SHELL_RULE_WINDOW_H_
