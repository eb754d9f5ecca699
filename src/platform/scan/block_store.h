// Memory for many small pieces that are made together and go away together
// (the directory tables of a scan, the listings waiting for the walk): cut
// one after the other from large blocks, each of which comes from the host on
// its own and goes back to it as soon as the last piece cut from it is freed.
// Kept apart from the heap, such pieces never pin heap pages among other
// memory that comes and goes. Safe on any thread.
#ifndef VDX_PLATFORM_SCAN_BLOCK_STORE_H_
#define VDX_PLATFORM_SCAN_BLOCK_STORE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vdx {

class BlockStore {
 public:
  // Pieces larger than a quarter of `blockBytes` get a block of their own.
  explicit BlockStore(std::size_t blockBytes) : blockBytes_(blockBytes) {}
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;

  // A piece of at least `bytes` bytes (at least one), aligned to 16 bytes.
  void* Allocate(std::size_t bytes);
  // Frees a piece Allocate returned.
  void Free(void* piece);

  // Blocks held, and their bytes.
  std::size_t BlockCount();
  std::size_t HeldBytes();

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t pieces = 0;
  };

  const std::size_t blockBytes_;
  std::mutex mu_;
  // Guarded by mu_ (the pieces themselves are their owners'):
  std::map<const std::uint8_t*, Block> blocks_;  // by address
  Block* current_ = nullptr;                     // the block pieces are cut from
};

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_BLOCK_STORE_H_
