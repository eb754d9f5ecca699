// NAME mode: files with equal 8.3 names, wherever they lie, form a group.
#ifndef VDX_DETECT_NAME_GROUPS_H_
#define VDX_DETECT_NAME_GROUPS_H_

namespace vdx {

// Numbers every run of two or more equal names in the (name-sorted) file
// table as a group and lists its members in DupIndex, under the progress
// meter. Clears all tags and earlier groups first. Esc stops it between
// groups, keeping the groups found so far. DupCount is 0 without a file table.
void FindNameGroups();

}  // namespace vdx

#endif  // VDX_DETECT_NAME_GROUPS_H_
