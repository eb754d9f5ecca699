// ALIAS mode: files with identical contents form a group.
//
// The result is exactly that of the leader loop over the size-sorted table:
// each ungrouped file that can be opened leads, is compared with every later
// file of its size, and each file found identical joins its group, moved
// next to the earlier members when the slot there holds an ungrouped file.
// Groups are numbered in the order their leaders come, the duplicate list
// holds each leader and then its matches in the order they were found, and
// files already in a group never lead (also after a leader that could not
// be opened).
//
// How it gets there: the table is taken in chunks of whole size classes. On
// worker threads, every file of the chunk that has company of its size is
// first looked at, directory by directory (its first block read and
// hashed); files whose look matches no other of their size are settled by
// it, and the rest are read through byte for byte (see content_classes.h),
// so a verdict of "identical" never rests on a hash. The main thread then
// replays the leader loop on those classes, size class by size class in
// table order, under the progress meter.
#ifndef VDX_DETECT_CONTENT_GROUPS_H_
#define VDX_DETECT_CONTENT_GROUPS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vdx {

// Where the pass is, for the status panel's path field. The screen side
// installs the report; until then the pass runs silently.
class ContentReport {
 public:
  virtual ~ContentReport() = default;
  // A group is being gathered for a leader in the directory `dirPath`
  // ("C:\DOS\", ending in a backslash).
  virtual void Comparing(const std::string& dirPath) = 0;
};
// Installs the report; nullptr silences it. The report is not owned.
void SetContentReport(ContentReport* report);

// Groups the size-sorted file table by contents, under the progress meter
// and with its message. Nothing happens without a file table. Esc leaves
// AbortRequested set and the complete groups found so far in the list.
void FindContentGroups();

// The leader loop on one size class at table positions start, start + 1 ...:
// `classOf[k]` is the content class of the file that was at start + k when
// the classes were found (kNotOpenable, or a class number shared exactly by
// identical files). Numbers groups from GroupCount + 1, appends to the
// duplicate list and exchanges table entries as the loop does.
void ReplayLeaderLoop(std::uint32_t start, const std::vector<std::int32_t>& classOf);

}  // namespace vdx

#endif  // VDX_DETECT_CONTENT_GROUPS_H_
