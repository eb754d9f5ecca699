// The facts of the files a scan found without looking at them. A run that
// only wants the files whose names repeat (an unattended NAME run) scans
// without looking at any file, and looks at those few here, after the name
// sort: most files of a large tree are never looked at at all.
#ifndef VDX_DETECT_LATE_LOOKS_H_
#define VDX_DETECT_LATE_LOOKS_H_

namespace vdx {

enum class LateLooks {
  // The files whose name is also another file's: the file table must be
  // sorted by name (as SortByName leaves it), so that they are neighbours.
  kRepeatedNames,
  // Every file found without a look.
  kAll,
};

// Looks at the files with kFactsLaterBit that `which` names, on worker
// threads, directory by directory, and records what the scan would have
// recorded of them. A file no longer found as the scan found it (gone, no
// longer a regular file, or now beyond its drive's mount) leaves the
// catalogue, as a file that vanished before the scan looked at it does;
// the table keeps its order. Nothing happens when no record has the bit.
void LookAtLateFiles(LateLooks which);

}  // namespace vdx

#endif  // VDX_DETECT_LATE_LOOKS_H_
