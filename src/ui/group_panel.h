// The group panel: on a terminal taller than 25 rows, the rows under the
// screen show the real path of every file of the group under the cursor
// bar, one a row, so that the copies can be told apart without leaving the
// list. The platform draws as many rows as the terminal has and says how
// many more there are when they run out.
#ifndef VDX_UI_GROUP_PANEL_H_
#define VDX_UI_GROUP_PANEL_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vdx {

// One file of the group as its row shows it.
struct PanelMember {
  std::string hostPath;   // raw bytes; empty when it is no longer on the host
  std::string dosPath;    // shown instead when there is no host path
  bool underBar = false;  // highlighted, and "> " before the path
  bool tagged = false;    // " «" after it
  bool hardLink = false;  // another member is a name of the same host file: " [link]"
  // One of the files the clean-up rules (A) kept when they tagged the group,
  // while its tags are still theirs: " [kept]".
  bool keptByRule = false;
};

// The row of one member.
HostRow PanelRow(const PanelMember& member);
// The last row when the group has more files than the terminal has rows:
// "and N more".
std::string PanelMoreText(std::uint64_t hidden);

// Shows the panel of the group of list position `current` (which must be a
// position of the list): every member's row, the one at `current` under the
// bar. A group of more than a few hundred files gives the rows around
// `current` and counts the rest.
void ShowGroupPanel(std::uint32_t current);

}  // namespace vdx

#endif  // VDX_UI_GROUP_PANEL_H_
