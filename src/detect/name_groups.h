// NAME mode: files with equal 8.3 names, wherever they lie, form a group.
#ifndef VDX_DETECT_NAME_GROUPS_H_
#define VDX_DETECT_NAME_GROUPS_H_

#include <cstdint>

namespace vdx {

// True when the files at two FileTable positions have the same name,
// compared by the ranks the name sort left when there are any (equal ranks
// are equal names, and the records need not be fetched for it).
bool SameTableName(std::uint32_t a, std::uint32_t b);

// Numbers every run of two or more equal names in the (name-sorted) file
// table as a group and lists its members in DupIndex, under the progress
// meter. Clears all tags and earlier groups first. Esc stops it between
// groups, keeping the groups found so far. DupCount is 0 without a file table.
void FindNameGroups();

}  // namespace vdx

#endif  // VDX_DETECT_NAME_GROUPS_H_
