#include "detect/content_classes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace vdx {

namespace {

// Blocks past this size are bucketed by the hash of their start only; the
// confirming comparison always covers the whole block.
constexpr std::size_t kHashedBytes = 4096;
// Each later block of a part that stayed together is this many times larger.
constexpr std::size_t kBlockGrowth = 4;

struct IdHash {
  std::size_t operator()(const DosFileId& id) const {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

struct Member {
  DosReader reader;
  std::uint64_t offset = 0;  // bytes compared so far
  bool everOpened = false;
  bool failed = false;
  std::int32_t aliasOf = -1;  // an earlier name of the same host file
};

// A set of files whose contents agree up to their common offset.
struct Part {
  std::vector<std::uint32_t> files;
  std::size_t block = 0;  // bytes to read from each next
};

// One distinct block met while reading a part.
struct Distinct {
  std::int64_t count = 0;
  std::size_t at = 0;  // in the store
  std::vector<std::uint32_t> files;
};

enum class Got { kBlock, kNotOpenable, kFailed, kAlias };

class Classifier {
 public:
  Classifier(const std::vector<DosFileLocation>& files, const ClassifyLimits& limits,
             const std::atomic<bool>& stop, std::vector<std::int32_t>& classOf,
             std::uint64_t from = 0, std::uint64_t to = kToTheEnd)
      : files_(files),
        limits_(limits),
        stop_(stop),
        classOf_(classOf),
        members_(files.size()),
        from_(from),
        to_(to) {
    for (Member& m : members_) m.offset = from;
  }

  bool Run() {
    classOf_.assign(files_.size(), kNotOpenable);
    if (files_.empty()) return true;
    Part all;
    all.files.resize(files_.size());
    for (std::uint32_t i = 0; i < files_.size(); ++i) all.files[i] = i;
    const std::size_t fit = limits_.bufferBytes / files_.size();
    all.block = std::clamp(fit, limits_.smallestBlock, limits_.firstBlock);
    std::vector<Part> pending;
    const bool whole = from_ == 0 && to_ == kToTheEnd;
    if (whole && limits_.spread && files_.size() >= limits_.spreadFrom) {
      if (!SpreadFirstRound(all, pending)) return false;
    } else {
      pending.push_back(std::move(all));
    }
    while (!pending.empty()) {
      Part part = std::move(pending.back());
      pending.pop_back();
      if (!SplitPart(part, pending)) {
        for (Member& m : members_) m.reader.Close();
        return false;
      }
    }
    for (std::uint32_t i = 0; i < members_.size(); ++i) {
      const Member& m = members_[i];
      if (m.aliasOf < 0) continue;
      classOf_[i] = members_[m.aliasOf].failed ? nextClass_++ : classOf_[m.aliasOf];
    }
    return true;
  }

 private:
  void Release(std::uint32_t i) {
    if (members_[i].reader.IsOpen()) {
      members_[i].reader.Close();
      --open_;
    }
  }

  void Alone(std::uint32_t i) {
    classOf_[i] = nextClass_++;
    Release(i);
  }

  void Fail(std::uint32_t i) {
    members_[i].failed = true;
    Alone(i);
  }

  Got ReadBlock(std::uint32_t i, char* dest, std::size_t block, std::int64_t& count) {
    Member& m = members_[i];
    bool transient = false;
    if (!m.reader.IsOpen()) {
      if (!m.reader.Open(files_[i])) return m.everOpened ? Got::kFailed : Got::kNotOpenable;
      ++open_;
      transient = open_ > limits_.openFiles;
      if (!m.everOpened) {
        m.everOpened = true;
        const auto [holder, inserted] = ids_.try_emplace(m.reader.Id(), i);
        if (!inserted) {
          m.aliasOf = static_cast<std::int32_t>(holder->second);
          Release(i);
          return Got::kAlias;
        }
      }
      if (m.offset > 0 && !m.reader.Seek(m.offset)) return Got::kFailed;
    }
    count = m.reader.Read(dest, block);
    if (count < 0) return Got::kFailed;
    m.offset += static_cast<std::uint64_t>(count);
    // A file that ended is decided by this block; one opened over the budget
    // is opened again when it is needed.
    if (transient || count < static_cast<std::int64_t>(block)) Release(i);
    return Got::kBlock;
  }

  // The first round of a large set: the first blocks of all files read by
  // several threads into one buffer, then split as SplitPart does. Files are
  // closed after their first block; those that go on are opened again.
  bool SpreadFirstRound(const Part& all, std::vector<Part>& pending) {
    const std::size_t n = all.files.size();
    const std::size_t block =
        std::clamp(limits_.spreadBytes / n, std::size_t{16}, limits_.firstBlock);
    enum : std::uint8_t { kRead, kUnopenable, kBroken };
    std::vector<char> arena(n * block);
    std::vector<std::int64_t> counts(n, 0);
    std::vector<std::uint8_t> states(n, kRead);
    std::vector<DosFileId> ids(n);
    constexpr std::size_t kChunk = 64;
    limits_.spread((n + kChunk - 1) / kChunk, [&](std::size_t chunk) {
      if (stop_.load(std::memory_order_relaxed)) return;
      for (std::size_t k = chunk * kChunk; k < std::min(n, (chunk + 1) * kChunk); ++k) {
        DosReader reader;
        if (!reader.Open(files_[all.files[k]])) {
          states[k] = kUnopenable;
          continue;
        }
        ids[k] = reader.Id();
        counts[k] = reader.Read(arena.data() + k * block, block);
        if (counts[k] < 0) states[k] = kBroken;
      }
    });
    if (stop_.load(std::memory_order_relaxed)) return false;

    std::vector<Distinct> distinct;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byKey;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t i = all.files[k];
      Member& m = members_[i];
      if (states[k] == kUnopenable) continue;  // classOf_ stays kNotOpenable
      m.everOpened = true;
      const auto [holder, inserted] = ids_.try_emplace(ids[k], i);
      if (!inserted) {
        m.aliasOf = static_cast<std::int32_t>(holder->second);
        continue;
      }
      if (states[k] == kBroken) {
        Fail(i);
        continue;
      }
      m.offset = static_cast<std::uint64_t>(counts[k]);
      const char* bytes = arena.data() + k * block;
      const auto size = static_cast<std::size_t>(counts[k]);
      std::vector<std::size_t>& bucket = byKey[KeyOf(bytes, size)];
      const auto same = std::find_if(bucket.begin(), bucket.end(), [&](std::size_t d) {
        return distinct[d].count == counts[k] &&
               std::memcmp(arena.data() + distinct[d].at, bytes, size) == 0;
      });
      if (same != bucket.end()) {
        distinct[*same].files.push_back(i);
      } else {
        bucket.push_back(distinct.size());
        distinct.push_back(Distinct{counts[k], k * block, {i}});
      }
    }
    Settle(distinct, block, limits_.firstBlock, pending);
    return true;
  }

  static std::uint64_t KeyOf(const char* bytes, std::size_t size) {
    const std::string_view view(bytes, std::min(size, kHashedBytes));
    return std::hash<std::string_view>{}(view) ^ (size * 0x9E3779B97F4A7C15ull);
  }

  // After a round with blocks of `block` bytes: lone files and sets that
  // ended together are classes; the other sets go on to `pending`.
  void Settle(std::vector<Distinct>& distinct, std::size_t block, std::size_t next,
              std::vector<Part>& pending) {
    for (Distinct& d : distinct) {
      if (d.files.size() == 1) {
        Alone(d.files[0]);
      } else if (d.count < static_cast<std::int64_t>(block)) {
        const std::int32_t id = nextClass_++;
        for (const std::uint32_t i : d.files) {
          classOf_[i] = id;
          Release(i);
        }
      } else {
        pending.push_back(Part{std::move(d.files), std::max(next, limits_.smallestBlock)});
      }
    }
  }

  // Reads the next block of every file of the part and splits it by
  // contents: sets that ended together are classes, lone files are classes
  // of their own, the rest go on to `pending`. False when stopped.
  bool SplitPart(const Part& part, std::vector<Part>& pending) {
    // The part's files agree up to one offset; a range ends there at most.
    const std::uint64_t at = members_[part.files.front()].offset;
    if (at >= to_) {
      const std::int32_t id = nextClass_++;
      for (const std::uint32_t i : part.files) {
        classOf_[i] = id;
        Release(i);
      }
      return true;
    }
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(part.block, to_ - at));
    if (scratch_.size() < block) scratch_.resize(block);
    std::size_t stored = 0;
    std::vector<Distinct> distinct;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byKey;
    Part deferred;
    deferred.block = block;

    for (const std::uint32_t i : part.files) {
      if (stop_.load(std::memory_order_relaxed)) return false;
      std::int64_t count = 0;
      switch (ReadBlock(i, scratch_.data(), block, count)) {
        case Got::kNotOpenable:
          classOf_[i] = kNotOpenable;
          continue;
        case Got::kFailed:
          Fail(i);
          continue;
        case Got::kAlias:
          continue;
        case Got::kBlock:
          break;
      }
      const auto bytes = static_cast<std::size_t>(count);
      std::vector<std::size_t>& bucket = byKey[KeyOf(scratch_.data(), bytes)];
      const auto same = std::find_if(bucket.begin(), bucket.end(), [&](std::size_t d) {
        // An empty block has no bytes to compare (and the store may not exist yet).
        return distinct[d].count == count &&
               (bytes == 0 ||
                std::memcmp(store_.data() + distinct[d].at, scratch_.data(), bytes) == 0);
      });
      if (same != bucket.end()) {
        distinct[*same].files.push_back(i);
      } else if (distinct.empty() || stored + bytes <= limits_.bufferBytes) {
        if (stored + bytes > store_.size())
          store_.resize(std::max(stored + bytes, 2 * store_.size()));
        if (bytes > 0) std::memcpy(store_.data() + stored, scratch_.data(), bytes);
        bucket.push_back(distinct.size());
        distinct.push_back(Distinct{count, stored, {i}});
        stored += bytes;
      } else {
        // Different from every block kept so far, and no room to keep it:
        // it is compared again, from the same offset, with the others
        // that found no room.
        Member& m = members_[i];
        m.offset -= bytes;
        if (m.reader.IsOpen() && !m.reader.Seek(m.offset)) {
          Fail(i);
          continue;
        }
        deferred.files.push_back(i);
      }
    }

    Settle(distinct, block, std::min(limits_.largestBlock, block * kBlockGrowth), pending);
    if (deferred.files.size() == 1) {
      Alone(deferred.files[0]);
    } else if (!deferred.files.empty()) {
      pending.push_back(std::move(deferred));
    }
    return true;
  }

  const std::vector<DosFileLocation>& files_;
  const ClassifyLimits& limits_;
  const std::atomic<bool>& stop_;
  std::vector<std::int32_t>& classOf_;
  std::vector<Member> members_;
  std::unordered_map<DosFileId, std::uint32_t, IdHash> ids_;
  // Block memory, kept by each thread from one call to the next.
  static thread_local std::vector<char> scratch_;
  static thread_local std::vector<char> store_;
  int open_ = 0;
  std::int32_t nextClass_ = 0;
  std::uint64_t from_ = 0;
  std::uint64_t to_ = kToTheEnd;
};

thread_local std::vector<char> Classifier::scratch_;
thread_local std::vector<char> Classifier::store_;

}  // namespace

bool ClassifyContents(const std::vector<DosFileLocation>& files, const ClassifyLimits& limits,
                      const std::atomic<bool>& stop, std::vector<std::int32_t>& classOf) {
  return Classifier(files, limits, stop, classOf).Run();
}

bool ClassifyRange(const std::vector<DosFileLocation>& files, std::uint64_t from, std::uint64_t to,
                   const ClassifyLimits& limits, const std::atomic<bool>& stop,
                   std::vector<std::int32_t>& classOf) {
  return Classifier(files, limits, stop, classOf, from, to).Run();
}

}  // namespace vdx
