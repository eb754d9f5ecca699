// The search of the duplicate list: '/' asks for a text on the message line
// and puts the cursor bar on the next entry that holds it, 'n' looks for the
// same text again.
#ifndef VDX_SHELL_LIST_SEARCH_H_
#define VDX_SHELL_LIST_SEARCH_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// The most characters a search text has.
inline constexpr std::size_t kSearchTextMax = 40;

// True when the entry at list position `position` holds `text` (code page
// 437): its 8.3 name in any case, or its real host path exactly as written,
// the text's characters beyond ASCII read as their UTF-8 form.
bool EntryHolds(std::uint32_t position, std::string_view text);

// The first list position after `from` that holds `text`, going on from
// the list's start after its end and ending with `from` itself; `wrapped`
// tells whether it went past the end. False when no entry holds it.
bool FindInList(std::uint32_t from, std::string_view text, std::uint32_t& found, bool& wrapped);

// '/': reads the text on the message line (Backspace corrects, Esc gives
// up, Enter searches; Enter alone searches again for the last text) and
// moves the bar to the next entry that holds it. True when the bar moved.
bool SearchList();
// 'n': searches again for the last text from the entry after the bar. True
// when the bar moved.
bool SearchAgain();

}  // namespace vdx

#endif  // VDX_SHELL_LIST_SEARCH_H_
