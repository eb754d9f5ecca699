// What removing files of the duplicate list frees on the disk, counted as
// the host stores files: names of one host file (hard links, the same device
// and inode) are one copy, and a file's bytes are freed only when every one
// of its names goes, those outside the list (the host's link count) too.
// Every figure of freed bytes the program shows or prints comes from here.
#ifndef VDX_DETECT_FREED_SPACE_H_
#define VDX_DETECT_FREED_SPACE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vdx {

// A list entry as the host has it now.
struct ListedFile {
  bool present = false;  // still a regular file; the rest is valid only then
  DosLinkFacts facts;
};

// The host's facts of every list entry, in list order (one host look each).
// With `taggedGroupsOnly`, only the entries of groups with a tagged file are
// looked at; the others are left not present.
std::vector<ListedFile> LookAtListedFiles(bool taggedGroupsOnly = false);

struct FreedFigures {
  std::uint32_t files = 0;   // files tagged
  std::uint32_t groups = 0;  // groups with a tagged file
  std::uint64_t bytes = 0;   // what deleting them would free
};

// What deleting the tagged entries of the list would free: the size of each
// host file all of whose names are tagged entries.
FreedFigures TaggedFigures(const std::vector<ListedFile>& files);

// What could be freed keeping one copy of each group's contents, as the
// scan saw the list (without looking at the host, so that it costs nothing
// on a list of any size): names of one host file (the drive's device and the
// inode the scan saw) count once; names outside the list are not known here.
std::uint64_t ScannedReclaimableBytes();

// Sets kSharedBit on each entry that is a name of one host file with
// another entry of its group, and clears it on the others.
void MarkNamesOfOneFile(const std::vector<ListedFile>& files);
// After entries left the list (their names deleted or moved away): clears
// kSharedBit on each entry whose group no longer holds another entry with
// the bit on a name of the same host file (by the drive and the inode
// recorded), so that no line is marked for a partner that has gone. Looks
// at no file.
void ForgetLoneSharedMarks();

// Keeps count of names removed (deleted, moved away or replaced by a link)
// and of the bytes freed by it: a host file's size once its last name went.
class FreedCounter {
 public:
  // One name of the file `file` (as looked at before the removal) is gone.
  void NameRemoved(const ListedFile& file);
  std::uint64_t bytes() const { return bytes_; }
  std::uint32_t names() const { return names_; }

 private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> removed_;
  std::uint64_t bytes_ = 0;
  std::uint32_t names_ = 0;
};

// A byte count for a notice: exact below 10,000 ("1,234 bytes"), else in
// whole decimal kilo-, mega-, giga- or terabytes ("248 MB").
std::string FormatFreedBytes(std::uint64_t bytes);
// A count with thousands separators: "134,766".
std::string FormatCount(std::uint64_t count);

}  // namespace vdx

#endif  // VDX_DETECT_FREED_SPACE_H_
