/*
 * Turns the list records around one position into rows for the platform to draw. ShowGroupPanel
 * walks outwards to the group's bounds, narrows them to a window and looks up each file on the
 * host. A first pass gathers the members and counts names per host file; a second marks the hard
 * links and has PanelRow word each row.
 */
#include "ui/group_panel.h"

#include <map>
#include <vector>

#include "catalog/record_pool.h"

namespace vdx {
namespace {

// Members given to the platform on each side of the one under the bar:
// more than any terminal has rows, few enough to look at on every move.
constexpr std::uint32_t kMembersAround = 200;

bool SameGroup(std::uint32_t a, std::uint32_t b) { return ListFile(a).group == ListFile(b).group; }

}  // namespace

HostRow PanelRow(const PanelMember& member) {
  HostRow row;
  row.lead = member.underBar ? "> " : "  ";
  if (member.hostPath.empty()) {
    row.hostPath = member.dosPath;
    row.tail = " [not found]";
  } else {
    row.hostPath = member.hostPath;
  }
  if (member.hardLink) row.tail += " [link]";
  if (member.keptByRule) row.tail += " [kept]";
  if (member.tagged) row.tail += " \u00AB";
  row.highlighted = member.underBar;
  return row;
}

std::string PanelMoreText(std::uint64_t hidden) {
  return "and " + std::to_string(hidden) + " more";
}

void ShowGroupPanel(std::uint32_t current) {
  std::uint32_t first = current;
  while (first > 0 && SameGroup(first - 1, current)) --first;
  std::uint32_t end = current + 1;
  while (end < Catalogue.DupCount && SameGroup(end, current)) ++end;
  // In a group at positions 0 to 999 with the bar at 500, `from` is 300 and `to`, which is
  // exclusive, is 700; notGiven is then 300 + 300 = 600.
  const std::uint32_t from = current - first > kMembersAround ? current - kMembersAround : first;
  const std::uint32_t to = end - current > kMembersAround ? current + kMembersAround : end;

  std::vector<PanelMember> members;
  std::vector<HostFileId> ids;
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> names;  // of each host file
  for (std::uint32_t p = from; p < to; ++p) {
    const FileRecord& file = ListFile(p);
    PanelMember member;
    member.dosPath = BuildFilePath(file);
    member.underBar = p == current;
    member.tagged = (file.flags & kTagBit) != 0;
    HostFileFacts facts;
    if (!DosEntryHostPath(member.dosPath, member.hostPath) || !HostLookAt(member.hostPath, facts) ||
        !facts.regular) {
      // The path may be filled although the look failed, and an empty one is what PanelRow shows
      // as "[not found]". The blank facts still go into `ids`, keeping it in step with `members`.
      member.hostPath.clear();
      facts = HostFileFacts();
    } else {
      ++names[{facts.id.device, facts.id.inode}];
      member.keptByRule = (file.flags & kKeptBit) != 0;  // a file gone is kept by nothing
    }
    ids.push_back(facts.id);
    members.push_back(std::move(member));
  }
  HostRowSet set;
  // Needs a pass of its own: the first name of a host file is met before its second has been
  // counted.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!members[i].hostPath.empty()) {
      members[i].hardLink = names[{ids[i].device, ids[i].inode}] > 1;
    }
    set.rows.push_back(PanelRow(members[i]));
  }
  set.notGiven = (from - first) + (end - to);
  set.moreText = PanelMoreText;
  ShowHostRows(std::move(set));
}

}  // namespace vdx
