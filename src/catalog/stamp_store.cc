#include "catalog/stamp_store.h"

namespace vdx {

namespace {

constexpr std::uint64_t kBillion = 1'000'000'000;
// A stamp packs to at most three varints of 10 bytes.
constexpr std::size_t kMostStampBytes = 30;

std::uint64_t Zigzag(std::uint64_t difference) {
  return (difference << 1) ^ (0 - (difference >> 63));
}
std::uint64_t Unzigzag(std::uint64_t v) { return (v >> 1) ^ (0 - (v & 1)); }

std::uint8_t* Put(std::uint8_t* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}
std::uint64_t Get(const std::uint8_t*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *p++;
    v |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

// Whole seconds (rounded down) and nanoseconds of a time in nanoseconds.
std::int64_t SecondsOf(std::int64_t time) {
  const std::int64_t seconds = time / static_cast<std::int64_t>(kBillion);
  return time % static_cast<std::int64_t>(kBillion) < 0 ? seconds - 1 : seconds;
}

// One stamp after `before` (zero at a run's start): the modification time's
// seconds as a difference, with a bit telling that nanoseconds follow; the
// nanoseconds; and the status-change time's distance from the modification
// time as a difference from the one before (0 for a file whose two times are
// equal, as most are). All arithmetic wraps, so every stamp comes back
// exactly.
struct Packer {
  std::uint64_t seconds = 0;
  std::uint64_t distance = 0;

  std::uint8_t* Pack(std::uint8_t* p, const FileStamp& stamp) {
    const auto s = static_cast<std::uint64_t>(SecondsOf(stamp.mtime));
    const std::uint64_t nanoseconds = static_cast<std::uint64_t>(stamp.mtime) - s * kBillion;
    const std::uint64_t d =
        static_cast<std::uint64_t>(stamp.ctime) - static_cast<std::uint64_t>(stamp.mtime);
    p = Put(p, Zigzag(s - seconds) << 1 | (nanoseconds != 0 ? 1 : 0));
    if (nanoseconds != 0) p = Put(p, nanoseconds);
    p = Put(p, Zigzag(d - distance));
    seconds = s;
    distance = d;
    return p;
  }

  FileStamp Unpack(const std::uint8_t*& p) {
    const std::uint64_t first = Get(p);
    seconds += Unzigzag(first >> 1);
    const std::uint64_t nanoseconds = (first & 1) != 0 ? Get(p) : 0;
    distance += Unzigzag(Get(p));
    const std::uint64_t mtime = seconds * kBillion + nanoseconds;
    return FileStamp{static_cast<std::int64_t>(mtime), static_cast<std::int64_t>(mtime + distance)};
  }
};

}  // namespace

StampStore::~StampStore() { Clear(); }

bool StampStore::PackOpenRun() {
  std::size_t at = used_ % kChunkBytes;
  std::size_t chunk = used_ / kChunkBytes;
  if (at + kRun * kMostStampBytes > kChunkBytes) {
    ++chunk;
    at = 0;
  }
  if (chunk == chunks_.size()) {
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(kChunkBytes));
    if (bytes == nullptr) return false;
    chunks_.push_back(bytes);
  }
  std::uint8_t* const start = chunks_[chunk] + at;
  std::uint8_t* p = start;
  Packer packer;
  for (const FileStamp& stamp : open_) p = packer.Pack(p, stamp);
  runs_.push_back(chunk * kChunkBytes + at);
  used_ = chunk * kChunkBytes + at + static_cast<std::size_t>(p - start);
  return true;
}

bool StampStore::Append(const FileStamp& stamp) {
  // A full run is packed before the next stamp is taken, so that a failure
  // leaves every stamp appended so far readable.
  if (count_ > 0 && count_ % kRun == 0 && runs_.size() < count_ / kRun && !PackOpenRun()) {
    return false;
  }
  open_[count_ % kRun] = stamp;
  ++count_;
  return true;
}

FileStamp StampStore::At(std::uint32_t place) const {
  const std::uint32_t run = place / kRun;
  if (run >= runs_.size()) return open_[place % kRun];
  const std::uint64_t start = runs_[run];
  const std::uint8_t* p = chunks_[start / kChunkBytes] + start % kChunkBytes;
  Packer packer;
  FileStamp stamp;
  for (std::uint32_t i = 0; i <= place % kRun; ++i) stamp = packer.Unpack(p);
  return stamp;
}

void StampStore::Clear() {
  for (std::uint8_t* chunk : chunks_) MemFree(chunk);
  chunks_.clear();
  count_ = 0;
  used_ = 0;
  runs_.clear();
}

}  // namespace vdx
