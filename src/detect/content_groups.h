// ALIAS mode: files with identical contents form a group.
#ifndef VDX_DETECT_CONTENT_GROUPS_H_
#define VDX_DETECT_CONTENT_GROUPS_H_

namespace vdx {

// Groups the (size-sorted) file table by contents. Not built yet: it empties
// the duplicate list, so ALIAS mode finds nothing for now.
void FindContentGroups();

}  // namespace vdx

#endif  // VDX_DETECT_CONTENT_GROUPS_H_
