// The files' stamps (exact times) of a scan, kept in the order the files were
// recorded and packed: runs of 64 stamps, each as differences from the one
// before. Neighbours in a directory have close times, and most files have
// equal modification and status-change times, so a stamp takes a few bytes
// instead of 16. Any stamp is found again by its place, by unpacking at most
// one run.
#ifndef VDX_CATALOG_STAMP_STORE_H_
#define VDX_CATALOG_STAMP_STORE_H_

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace vdx {

class StampStore {
 public:
  StampStore() = default;
  StampStore(const StampStore&) = delete;
  StampStore& operator=(const StampStore&) = delete;
  ~StampStore();

  // Adds the stamp of the next file. False when the memory for it cannot be
  // had (from MemAlloc); nothing is added then.
  bool Append(const FileStamp& stamp);
  // The stamp at place `place` (< Count()), as appended.
  FileStamp At(std::uint32_t place) const;
  std::uint32_t Count() const { return count_; }
  // Forgets every stamp and gives its memory back.
  void Clear();

 private:
  static constexpr std::uint32_t kRun = 64;
  static constexpr std::size_t kChunkBytes = 16 * 1024;

  bool PackOpenRun();

  FileStamp open_[kRun];               // the run being filled
  std::uint32_t count_ = 0;            // stamps appended
  std::vector<std::uint8_t*> chunks_;  // kChunkBytes each, from MemAlloc
  std::uint64_t used_ = 0;             // bytes packed, over all chunks
  std::vector<std::uint64_t> runs_;    // where each packed run begins
};

}  // namespace vdx

#endif  // VDX_CATALOG_STAMP_STORE_H_
