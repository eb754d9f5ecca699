/*
 * Shared blocks fill through a bump offset, and a count of live pieces decides when a block is
 * emptied; a piece carries no header, so Free finds its block by address.
 */
#include "platform/scan/block_store.h"

#include <algorithm>
#include <iterator>

namespace vdx {

namespace {
constexpr std::size_t kAlign = 16;
}  // namespace

void* BlockStore::Allocate(std::size_t bytes) {
  // Rounding keeps `used` a multiple of 16, so the next piece starts aligned: 0 and 16 bytes take
  // 16, 17 take 32.
  bytes = (std::max<std::size_t>(bytes, 1) + kAlign - 1) / kAlign * kAlign;
  std::lock_guard<std::mutex> lock(mu_);
  const bool own = bytes > blockBytes_ / 4;
  Block* block = own ? nullptr : current_;
  if (block == nullptr || block->used + bytes > block->capacity) {
    Block fresh;
    fresh.capacity = own ? bytes : blockBytes_;
    fresh.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(fresh.capacity);
    const std::uint8_t* start = fresh.bytes.get();
    // Map nodes stay put as others come and go, so `current_` remains valid.
    block = &blocks_.emplace(start, std::move(fresh)).first->second;
    if (!own) {
      // The block left behind goes back with its last piece; it may have none.
      if (current_ != nullptr && current_->pieces == 0) blocks_.erase(current_->bytes.get());
      current_ = block;
    }
  }
  std::uint8_t* piece = block->bytes.get() + block->used;
  block->used += bytes;
  ++block->pieces;
  return piece;
}

void BlockStore::Free(void* piece) {
  if (piece == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  // The last block starting at or before the piece holds it, even when the piece is the block's
  // first.
  auto it = std::prev(blocks_.upper_bound(static_cast<const std::uint8_t*>(piece)));
  Block& block = it->second;
  // A freed piece's room is not reused while others in its block live.
  if (--block.pieces > 0) return;
  if (&block == current_) {
    block.used = 0;  // cut again from its beginning
  } else {
    blocks_.erase(it);
  }
}

std::size_t BlockStore::BlockCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return blocks_.size();
}

std::size_t BlockStore::HeldBytes() {
  std::lock_guard<std::mutex> lock(mu_);
  std::size_t bytes = 0;
  for (const auto& [start, block] : blocks_) bytes += block.capacity;
  return bytes;
}

}  // namespace vdx
