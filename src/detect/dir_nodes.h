// The directories of the catalogue located in the directory tables, for the
// passes that look at many files from worker threads: each directory record
// is located once, on the main thread, and then relocated from the tables by
// any thread.
#ifndef VDX_DETECT_DIR_NODES_H_
#define VDX_DETECT_DIR_NODES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalog/record_pool.h"
#include "platform/platform.h"

namespace vdx {

// The directory-table node of each directory record located so far
// (kNoDirNode when it could not be), by open addressing in one vector of
// 8-byte slots.
class DirNodes {
 public:
  // Null when `dir` was not located yet.
  const std::uint32_t* Find(RecordRef dir) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(dir);; i = (i + 1) & mask) {
      if (slots_[i].dir == dir) return &slots_[i].node;
      if (slots_[i].dir == 0) return nullptr;
    }
  }
  // `dir` (never 0, the top record) must not be in yet.
  void Insert(RecordRef dir, std::uint32_t node) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    Place(dir, node);
    ++used_;
  }

 private:
  struct Slot {
    RecordRef dir = 0;  // 0: free
    std::uint32_t node = 0;
  };

  std::size_t Home(RecordRef dir) const {
    return static_cast<std::size_t>((dir * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Place(RecordRef dir, std::uint32_t node) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(dir);
    while (slots_[i].dir != 0) i = (i + 1) & mask;
    slots_[i] = Slot{dir, node};
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 512 : slots_.size() * 2);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const Slot& slot : old) {
      if (slot.dir != 0) Place(slot.dir, slot.node);
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;
};

class DirectoryNodes {
 public:
  // The directory's node, located on first use below its parent's, itself
  // located on the way: the directories not located yet are taken from
  // `dir` up to the first one located (or a drive's root, located by its
  // path), then located from there down, so a tree of any depth costs one
  // step a directory and no call stack. Main thread only; it may list
  // directories, so never while another thread looks at files.
  std::uint32_t Node(RecordRef dir);
  // The location of a located directory, from the directory tables (any
  // thread, while no directory is being listed). Not located when it could
  // not be located: its files are then not openable.
  void Locate(RecordRef dir, DosDirLocation& location) const;

 private:
  DirNodes nodes_;
  std::vector<RecordRef> wayDown_;  // Node's directories still to locate
};

}  // namespace vdx

#endif  // VDX_DETECT_DIR_NODES_H_
