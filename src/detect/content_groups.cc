#include "detect/content_groups.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <tuple>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "detect/content_classes.h"
#include "detect/dir_nodes.h"
#include "platform/platform.h"

namespace vdx {

namespace {

ContentReport* g_report = nullptr;

constexpr int kMaxOpenFiles = 256;
// The table is taken in chunks of whole size classes holding about a
// sixteenth of its files, at least kChunkFiles and at most kLargestChunkFiles:
// the more files of a directory a chunk holds, the fewer times the
// directory is opened.
constexpr std::size_t kChunkFiles = 16384;
constexpr std::size_t kLargestChunkFiles = 65536;
// The first chunks are smaller, so that the workers start soon.
constexpr std::size_t kFirstChunkFiles = 2048;
// The files of one directory are looked at in runs of at most this many.
constexpr std::size_t kRunFiles = 128;
// The first look reads this many bytes of each file.
constexpr std::size_t kLookBytes = 4096;
// Files of at least kSplitFrom bytes are read through in ranges of
// kRangeBytes (or more, to make at most kMostRanges), each range on a
// thread of its own.
constexpr std::uint64_t kSplitFrom = 8 << 20;
constexpr std::uint64_t kRangeBytes = 4 << 20;
constexpr std::uint64_t kMostRanges = 256;
// Block memory bound of a read-through.
constexpr std::size_t kConfirmBuffer = 1024 * 1024;
// The largest block read from a file at once. Each worker keeps the block
// it read and the distinct blocks it compares with from one file to the
// next, so this bounds what a worker holds for files that stay alike: 64
// KiB blocks read no faster, and cost a megabyte on sixteen workers.
constexpr std::size_t kLargestBlock = 32 * 1024;
// How long the main thread waits for the workers before it looks at the
// keyboard.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

void AppendToList(std::uint32_t position) { Catalogue.DupIndex[Catalogue.DupCount++] = position; }

std::uint64_t SizeAt(std::uint32_t position) {
  const std::uint64_t size = TableFile(position).found.size;  // packed: copy, never bind
  return size;
}

std::int64_t ClustersOf(std::uint64_t size) {
  const std::uint64_t cluster = DiskStats.ClusterBytes;
  return static_cast<std::int64_t>((size + cluster - 1) / cluster);
}

std::int64_t ClustersAt(std::uint32_t position) { return ClustersOf(SizeAt(position)); }

// A file of a size class with company, as the chunk found it (the chunk's
// size classes hold their candidates one after the other).
struct Candidate {
  RecordRef file = 0;
  // Its 8.3 name and directory. Only group numbers change in the records
  // while the workers run.
  const char* Name() const { return FileAt(file).found.name; }
  RecordRef Dir() const { return FileAt(file).dir; }
  std::uint64_t Size() const {
    const std::uint64_t size = FileAt(file).found.size;  // packed: copy, never bind
    return size;
  }
};

// What the first look at a file found, in 24 bytes: a host's device
// numbers fit in 32 bits, and a file on one that does not is known by no
// identity (its names are read through, as names of different files are).
struct Look {
  enum State : std::uint8_t { kUnopenable, kFailed, kRead, kNotInTable };
  std::uint64_t hash = 0;
  std::uint64_t inode = 0;   // of the host file, once opened
  std::uint32_t device = 0;  // ... and its device
  std::int16_t count = 0;    // bytes read, at most kLookBytes
  State state = kUnopenable;
  bool known = false;  // inode and device name the host file
  bool SameFile(const Look& other) const {
    return known && other.known && inode == other.inode && device == other.device;
  }
};
static_assert(sizeof(Look) == 24);
static_assert(kLookBytes <= INT16_MAX);

struct SizeClass {
  std::int64_t through = 0;  // progress once the class is replayed
  std::uint32_t start = 0;   // table position of its first file
  std::uint32_t first = 0;   // its first candidate
  std::uint32_t count = 0;   // its files
  bool mayGroup = false;     // some content class has two files
};

// Files of one size class that looked the same: their classes are found
// by reading them through.
struct Confirm {
  std::uint32_t first = 0;  // into the chunk's confirmMembers
  std::uint32_t count = 0;
  std::int32_t base = 0;  // class numbers base, base + 1, ... are theirs
  std::uint32_t ranges = 1;
  std::uint64_t rangeBytes = 0;
  std::uint32_t firstItem = 0;  // of the chunk's read-through items
};

// What the first look reads of an open file. A file the host gives a size
// is read up to that size only, which saves a read that finds the end:
// identical files still look the same, and a file whose size was wrong is
// read through before it is found identical. One without a size (empty, or
// one the host cannot measure) is read as far as it goes.
std::size_t LookBytes(const DosReader& reader) {
  const std::uint64_t size = reader.Size();
  return size == 0 ? kLookBytes : std::min<std::uint64_t>(size, kLookBytes);
}

// Reads the first block of an open file into the look. With `cachedOnly`,
// only when the host's cache holds it: false then, and nothing changed.
bool ReadFirstBlock(DosReader& reader, Look& look, bool cachedOnly = false) {
  char block[kLookBytes];
  const std::size_t want = LookBytes(reader);
  const std::int64_t count = cachedOnly ? reader.ReadCached(block, want) : reader.Read(block, want);
  if (cachedOnly && count == DosReader::kNotCached) return false;
  const DosFileId id = reader.Id();
  look.inode = id.inode;
  look.device = static_cast<std::uint32_t>(id.device);
  look.known = id.device <= UINT32_MAX;
  look.count = static_cast<std::int16_t>(count);
  if (count < 0) {
    look.state = Look::kFailed;
    return true;
  }
  look.state = Look::kRead;
  look.hash =
      std::hash<std::string_view>{}(std::string_view(block, static_cast<std::size_t>(look.count)));
  reader.Close();
  return true;
}

// Releases a vector's memory.
template <typename T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The files of a run of size classes, on their way through the pass. Each
// vector is made at its final size when its step begins and freed when the
// chunk no longer needs it: four chunks are on their way at once.
struct Chunk {
  std::vector<SizeClass> classes;     // until replayed
  std::vector<Candidate> candidates;  // until read through
  std::vector<std::uint32_t> order;   // candidates in look order (by directory), until looked at
  std::vector<std::uint32_t> runs;    // first entries of order of each run, then its end
  std::vector<Look> looks;            // while looked at, until sorted out
  std::vector<std::int32_t> classOf;  // from sorting out until replayed
  std::vector<Confirm> confirms;      // from sorting out until read through
  std::vector<std::uint32_t> confirmMembers;
  // Read-through items: (confirm, range), and the classes each range of a
  // split confirm found.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  std::vector<std::vector<std::int32_t>> rangeClasses;
  std::int64_t base = 0;                 // progress of the table before the chunk
  std::int64_t through = 0;              // ... and up to its end
  std::atomic<std::int64_t> looked = 0;  // clusters of its files looked at
};

// The pass. The table is taken in chunks of whole size classes, and the
// chunks go through the steps one behind the other: while the workers look
// at the files of one chunk, directory by directory, and read through the
// files that looked alike in an earlier one, the main thread takes the next
// chunk from the table, sorts out the looks of the chunk looked at last and
// replays the leader loop, in table order, on the chunk read through last.
class ContentPass {
 public:
  void Run() {
    n_ = Catalogue.FileCount;
    chunkLimit_ = std::clamp<std::size_t>(n_ / 16, kChunkFiles, kLargestChunkFiles);
    std::unique_ptr<Chunk> fresh = NextChunk();
    for (;;) {
      if (RunState.AbortRequested) return;
      if (fresh) Prepare(*fresh);
      if (!fresh && !looked_ && !settled_ && !done_) break;
      if (!workers_) {
        // The helpers open and close many files each, and none passes a
        // descriptor on: each takes them in a table of its own.
        workers_ = std::make_unique<WorkCrew>(CrewThreads(), DosUseOwnDescriptorTable);
        limits_.openFiles =
            std::max(1, kMaxOpenFiles / static_cast<int>(std::max(1u, workers_->Helpers())) - 1);
        // Files read through looked the same: most are identical, and one
        // block kept serves them all, so they can start with large blocks.
        limits_.bufferBytes = kConfirmBuffer;
        limits_.largestBlock = kLargestBlock;
      }
      looking_ = std::move(fresh);
      const std::size_t looks = looking_ ? looking_->runs.size() - 1 : 0;
      const std::size_t confirms = settled_ ? settled_->items.size() : 0;
      if (looks + confirms > 0) {
        workers_->Start(looks + confirms, [this, looks](std::size_t item, unsigned) {
          if (item < looks) {
            LookAtRun(*looking_, item);
          } else {
            ReadThrough(*settled_, item - looks);
          }
        });
      }
      // Meanwhile, on this thread: the next chunk from the table, the looks
      // of the last one sorted out, and the one before that replayed.
      fresh = NextChunk();
      if (looked_) Settle(*looked_);
      if (done_ && !Replay(*done_)) return;
      if (looks + confirms > 0 && !Wait()) return;
      if (settled_) {
        JoinRanges(*settled_);
        ForgetFiles(*settled_);
      }
      done_ = std::move(settled_);
      settled_ = std::move(looked_);
      if (looking_) FinishLooks(*looking_);
      looked_ = std::move(looking_);
    }
    if (!RunState.AbortRequested) {
      Progress.ProgressDone = Progress.ProgressTotal;
      ProgressUpdate();
    }
  }

 private:
  // The next size classes from the table, up to about chunkFiles_ files
  // that have company of their size; none at the end. It reads only the
  // catalogue, so it may run while the workers do.
  std::unique_ptr<Chunk> NextChunk() {
    // First how far the chunk goes, so that its vectors are made at their
    // size: the sizes it reads now are read again from the cache.
    std::size_t classCount = 0;
    std::size_t fileCount = 0;
    for (std::uint32_t at = scan_; at + 1 < n_ && fileCount < chunkFiles_;) {
      const std::uint32_t start = at;
      const std::uint64_t size = SizeAt(start);
      ++at;
      while (at < n_ && SizeAt(at) == size) ++at;
      if (at - start < 2) continue;
      ++classCount;
      fileCount += at - start;
    }
    auto chunk = std::make_unique<Chunk>();
    chunk->base = clusters_;
    chunk->classes.reserve(classCount);
    chunk->candidates.reserve(fileCount);
    // Look order: the files of each directory together, in candidate order
    // (directory and candidate in one key).
    std::vector<std::uint64_t> byDir;
    byDir.reserve(fileCount);
    while (scan_ + 1 < n_ && chunk->candidates.size() < chunkFiles_) {
      const std::uint32_t start = scan_;
      const std::uint64_t size = SizeAt(start);
      const std::int64_t clusters = ClustersAt(start);
      ++scan_;
      while (scan_ < n_ && SizeAt(scan_) == size) ++scan_;
      clusters_ += clusters * (scan_ - start);
      if (scan_ - start < 2) continue;
      SizeClass sizeClass;
      sizeClass.start = start;
      sizeClass.first = static_cast<std::uint32_t>(chunk->candidates.size());
      sizeClass.count = scan_ - start;
      sizeClass.through = clusters_;
      chunk->classes.push_back(sizeClass);
      for (std::uint32_t p = start; p < scan_; ++p) {
        const Candidate& candidate = chunk->candidates.emplace_back(Catalogue.FileTable[p]);
        byDir.push_back(std::uint64_t{candidate.Dir()} << 32 | (chunk->candidates.size() - 1));
      }
    }
    chunk->through = clusters_;
    chunkFiles_ = std::min(2 * chunkFiles_, chunkLimit_);
    if (chunk->classes.empty()) return nullptr;

    // The look order, in runs of at most kRunFiles files of one directory.
    std::sort(byDir.begin(), byDir.end());
    const auto n = static_cast<std::uint32_t>(byDir.size());
    const auto newRun = [&byDir](std::uint32_t k, std::uint32_t runStart) {
      return k == 0 || byDir[k] >> 32 != byDir[k - 1] >> 32 || k - runStart >= kRunFiles;
    };
    std::size_t runCount = 0;
    for (std::uint32_t k = 0, runStart = 0; k < n; ++k) {
      if (newRun(k, runStart)) {
        runStart = k;
        ++runCount;
      }
    }
    chunk->runs.reserve(runCount + 1);
    chunk->order.resize(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      if (newRun(k, chunk->runs.empty() ? 0 : chunk->runs.back())) chunk->runs.push_back(k);
      chunk->order[k] = static_cast<std::uint32_t>(byDir[k]);
    }
    chunk->runs.push_back(n);
    return chunk;
  }

  // Locates the directories of the chunk's files, once for each run of
  // files of one directory, and makes room for their looks. It may list
  // directories: never while the workers run.
  void Prepare(Chunk& chunk) {
    for (std::size_t run = 0; run + 1 < chunk.runs.size(); ++run) {
      dirs_.Node(chunk.candidates[chunk.order[chunk.runs[run]]].Dir());
    }
    chunk.looks.assign(chunk.candidates.size(), Look());
  }

  // Waits for the workers' batch, keeping the progress meter going. False
  // when Esc stopped the pass.
  bool Wait() {
    while (!workers_->Wait(kPollInterval)) {
      if (looking_) {
        const std::int64_t seen = looking_->base + looking_->looked.load(std::memory_order_relaxed);
        Progress.ProgressDone = std::max(Progress.ProgressDone, std::min(seen, looking_->through));
      }
      ProgressUpdate();
      if (RunState.AbortRequested) return false;
    }
    return true;
  }

  void LookAtRun(Chunk& chunk, std::size_t run) {
    const std::atomic<bool>& stop = workers_->Stopping();
    DosDirLocation location;
    dirs_.Locate(chunk.candidates[chunk.order[chunk.runs[run]]].Dir(), location);
    DosDirReader dir;
    dir.Open(location);
    // The run's entries first, then its files in the order of their inodes:
    // with the cache cold, that is mostly the order their data lies on the
    // disk in. Each look lands in its own place, so the order changes nothing
    // else.
    const std::uint32_t first = chunk.runs[run];
    const std::uint32_t count = chunk.runs[run + 1] - first;
    std::vector<DosDirEntry> entries(count);
    std::vector<std::uint32_t> byInode(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      dir.Look(chunk.candidates[chunk.order[first + k]].Name(), entries[k]);
      byInode[k] = k;
    }
    std::sort(byInode.begin(), byInode.end(), [&entries](std::uint32_t a, std::uint32_t b) {
      return entries[a].inode < entries[b].inode;
    });
    // A few files are opened at once. What the cache holds is read at once;
    // for the rest the host is told what is read of them, so that the disk
    // reads them meanwhile, and they are read after.
    std::int64_t clusters = 0;
    const auto window = static_cast<std::uint32_t>(limits_.openFiles);
    std::vector<DosReader> readers(window);
    std::vector<DosOpenIn> opened(window);
    for (std::uint32_t w = 0; w < count; w += window) {
      const std::uint32_t n = std::min(window, count - w);
      for (std::uint32_t i = 0; i < n; ++i) {
        opened[i] = readers[i].OpenLooked(dir, entries[byInode[w + i]]);
        const std::uint32_t c = chunk.order[first + byInode[w + i]];
        if (opened[i] == DosOpenIn::kOpen &&
            !ReadFirstBlock(readers[i], chunk.looks[c], /*cachedOnly=*/true)) {
          readers[i].WillRead(LookBytes(readers[i]));
        }
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = chunk.order[first + byInode[w + i]];
        Look& look = chunk.looks[c];
        switch (opened[i]) {
          case DosOpenIn::kOpen:
            if (readers[i].IsOpen() && !stop.load(std::memory_order_relaxed)) {
              ReadFirstBlock(readers[i], look);
            }
            readers[i].Close();
            break;
          case DosOpenIn::kNotOpenable:
            look.state = Look::kUnopenable;
            break;
          case DosOpenIn::kNotInTable:
            look.state = Look::kNotInTable;
            break;
        }
        clusters += ClustersOf(chunk.candidates[c].Size());
      }
      if (stop.load(std::memory_order_relaxed)) return;
    }
    chunk.looked.fetch_add(clusters, std::memory_order_relaxed);
  }

  // Names the tables did not hold: the main thread lists their directories
  // again and looks at them itself (no batch is running then).
  void FinishLooks(Chunk& chunk) {
    Free(chunk.order);
    Free(chunk.runs);
    for (std::uint32_t k = 0; k < chunk.candidates.size(); ++k) {
      Look& look = chunk.looks[k];
      if (look.state != Look::kNotInTable) continue;
      look.state = Look::kUnopenable;
      DosDirLocation dir;
      dirs_.Locate(chunk.candidates[k].Dir(), dir);
      DosFileLocation location;
      DosReader reader;
      if (DosLocateInDirectory(dir, chunk.candidates[k].Name(), location) &&
          reader.Open(location)) {
        ReadFirstBlock(reader, look);
      }
    }
  }

  // Content classes from the looks: files that could not be opened, failed
  // or look like no other file of their size are settled; empty files are
  // identical; the rest are to be read through.
  void Settle(Chunk& chunk) {
    TakeLooksOfFirstNames(chunk);
    chunk.classOf.assign(chunk.candidates.size(), kNotOpenable);
    std::vector<std::uint32_t> byLook;
    const auto key = [&chunk](std::uint32_t c) {
      const Look& l = chunk.looks[c];
      return std::make_tuple(l.state, l.count, l.hash);
    };
    for (SizeClass& sizeClass : chunk.classes) {
      byLook.resize(sizeClass.count);
      std::iota(byLook.begin(), byLook.end(), sizeClass.first);
      std::sort(byLook.begin(), byLook.end(), [&key](std::uint32_t a, std::uint32_t b) {
        return key(a) != key(b) ? key(a) < key(b) : a < b;
      });
      std::int32_t next = 0;
      for (std::size_t k = 0; k < byLook.size();) {
        std::size_t end = k + 1;
        while (end < byLook.size() && key(byLook[end]) == key(byLook[k])) ++end;
        const Look& look = chunk.looks[byLook[k]];
        if (look.state == Look::kUnopenable) {
          // classOf stays kNotOpenable
        } else if (look.state != Look::kRead || end - k == 1) {
          for (std::size_t m = k; m < end; ++m) chunk.classOf[byLook[m]] = next++;
        } else if (look.count == 0) {
          for (std::size_t m = k; m < end; ++m) chunk.classOf[byLook[m]] = next;
          ++next;
          sizeClass.mayGroup = true;
        } else {
          Confirm confirm;
          confirm.first = static_cast<std::uint32_t>(chunk.confirmMembers.size());
          confirm.count = static_cast<std::uint32_t>(end - k);
          confirm.base = next;
          const std::uint64_t size = SizeAt(sizeClass.start);
          if (size >= kSplitFrom) {
            confirm.rangeBytes = std::max(kRangeBytes, (size + kMostRanges - 1) / kMostRanges);
            confirm.ranges =
                static_cast<std::uint32_t>((size + confirm.rangeBytes - 1) / confirm.rangeBytes);
          }
          confirm.firstItem = static_cast<std::uint32_t>(chunk.items.size());
          for (std::uint32_t r = 0; r < confirm.ranges; ++r) {
            chunk.items.emplace_back(static_cast<std::uint32_t>(chunk.confirms.size()), r);
          }
          next += static_cast<std::int32_t>(end - k);
          chunk.confirmMembers.insert(chunk.confirmMembers.end(), byLook.begin() + k,
                                      byLook.begin() + end);
          chunk.confirms.push_back(confirm);
          sizeClass.mayGroup = true;
        }
        k = end;
      }
    }
    Free(chunk.looks);
    chunk.confirms.shrink_to_fit();
    chunk.confirmMembers.shrink_to_fit();
    chunk.items.shrink_to_fit();
    chunk.rangeClasses.resize(chunk.items.size());
  }

  // Names of one host file are identical without reading: each later name
  // of a size class takes the look of the first name opened (also when that
  // one failed), as reading them through would.
  static void TakeLooksOfFirstNames(Chunk& chunk) {
    const auto key = [&chunk](std::uint32_t c) {
      const Look& l = chunk.looks[c];
      return std::make_tuple(l.device, l.inode, c);
    };
    std::vector<std::uint32_t> opened;
    for (const SizeClass& sizeClass : chunk.classes) {
      opened.clear();
      for (std::uint32_t c = sizeClass.first; c < sizeClass.first + sizeClass.count; ++c) {
        const Look& look = chunk.looks[c];
        if ((look.state == Look::kRead || look.state == Look::kFailed) && look.known) {
          opened.push_back(c);
        }
      }
      std::sort(opened.begin(), opened.end(),
                [&key](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
      for (std::size_t k = 1; k < opened.size(); ++k) {
        const std::uint32_t c = opened[k];
        const std::uint32_t before = opened[k - 1];
        if (chunk.looks[before].SameFile(chunk.looks[c])) {
          chunk.looks[c] = chunk.looks[before];  // the first name's, passed along
        }
      }
    }
  }

  // One read-through item: the files of a confirm, or one range of them.
  void ReadThrough(Chunk& chunk, std::size_t item) {
    const Confirm& confirm = chunk.confirms[chunk.items[item].first];
    std::vector<DosFileLocation> files(confirm.count);
    DosDirLocation dir;
    RecordRef located = 0;
    for (std::uint32_t k = 0; k < confirm.count; ++k) {
      const Candidate& c = chunk.candidates[chunk.confirmMembers[confirm.first + k]];
      if (k == 0 || c.Dir() != located) {
        located = c.Dir();
        dirs_.Locate(located, dir);
      }
      DosFindInDirectory(dir, c.Name(), files[k]);  // not located: not openable
    }
    if (confirm.ranges > 1) {
      const std::uint32_t range = chunk.items[item].second;
      const std::uint64_t from = range * confirm.rangeBytes;
      const std::uint64_t to = range + 1 == confirm.ranges ? kToTheEnd : from + confirm.rangeBytes;
      ClassifyRange(files, from, to, limits_, workers_->Stopping(), chunk.rangeClasses[item]);
      return;
    }
    std::vector<std::int32_t> classOf;
    if (!ClassifyContents(files, limits_, workers_->Stopping(), classOf)) return;
    for (std::uint32_t k = 0; k < confirm.count; ++k) {
      chunk.classOf[chunk.confirmMembers[confirm.first + k]] =
          classOf[k] == kNotOpenable ? kNotOpenable : confirm.base + classOf[k];
    }
  }

  // The classes of the files read through in ranges: files are identical
  // when they share a class in every range. One that could not be opened
  // for the first range is not openable; one that could not be opened again
  // for a later range, or failed, is alone.
  static void JoinRanges(Chunk& chunk) {
    std::vector<std::uint32_t> byClasses;
    for (const Confirm& confirm : chunk.confirms) {
      if (confirm.ranges < 2) continue;
      bool complete = true;
      for (std::uint32_t r = 0; r < confirm.ranges; ++r) {
        complete &= chunk.rangeClasses[confirm.firstItem + r].size() == confirm.count;
      }
      if (!complete) continue;  // stopped: its files stay in no group
      const auto classIn = [&](std::uint32_t k, std::uint32_t range) {
        return chunk.rangeClasses[confirm.firstItem + range][k];
      };
      const auto less = [&](std::uint32_t a, std::uint32_t b) {
        for (std::uint32_t r = 0; r < confirm.ranges; ++r) {
          if (classIn(a, r) != classIn(b, r)) return classIn(a, r) < classIn(b, r);
        }
        return a < b;
      };
      const auto same = [&](std::uint32_t a, std::uint32_t b) {
        for (std::uint32_t r = 0; r < confirm.ranges; ++r) {
          if (classIn(a, r) != classIn(b, r)) return false;
        }
        return true;
      };
      byClasses.resize(confirm.count);
      std::iota(byClasses.begin(), byClasses.end(), 0u);
      std::sort(byClasses.begin(), byClasses.end(), less);
      std::int32_t next = confirm.base;
      for (std::size_t k = 0; k < byClasses.size();) {
        std::size_t end = k + 1;
        while (end < byClasses.size() && same(byClasses[k], byClasses[end])) ++end;
        bool lost = false;
        for (std::uint32_t r = 1; r < confirm.ranges; ++r) lost |= classIn(byClasses[k], r) < 0;
        for (std::size_t m = k; m < end; ++m) {
          std::int32_t& classOf = chunk.classOf[chunk.confirmMembers[confirm.first + byClasses[m]]];
          if (classIn(byClasses[k], 0) < 0) {
            classOf = kNotOpenable;
          } else {
            classOf = lost ? next++ : next;
          }
        }
        if (!lost && classIn(byClasses[k], 0) >= 0) ++next;
        k = end;
      }
    }
    Free(chunk.rangeClasses);
  }

  // What only reading needed, once the chunk is classified.
  static void ForgetFiles(Chunk& chunk) {
    Free(chunk.candidates);
    Free(chunk.confirms);
    Free(chunk.confirmMembers);
    Free(chunk.items);
  }

  // The leader loop on the chunk's size classes, in table order.
  static bool Replay(const Chunk& chunk) {
    std::vector<std::int32_t> classOf;
    for (const SizeClass& sizeClass : chunk.classes) {
      if (sizeClass.mayGroup) {
        const auto first = chunk.classOf.begin() + sizeClass.first;
        classOf.assign(first, first + sizeClass.count);
        ReplayLeaderLoop(sizeClass.start, classOf);
      }
      Progress.ProgressDone = std::max(Progress.ProgressDone, sizeClass.through);
      ProgressUpdate();
      if (RunState.AbortRequested) return false;
    }
    return true;
  }

  std::uint32_t n_ = 0;
  std::uint32_t scan_ = 0;
  std::int64_t clusters_ = 0;  // of the table up to scan_
  std::size_t chunkFiles_ = kFirstChunkFiles;
  std::size_t chunkLimit_ = kChunkFiles;
  DirectoryNodes dirs_;             // grows only while no batch runs
  std::unique_ptr<Chunk> looking_;  // being looked at
  std::unique_ptr<Chunk> looked_;   // looked at, to be sorted out
  std::unique_ptr<Chunk> settled_;  // sorted out, to be read through
  std::unique_ptr<Chunk> done_;     // classified, to be replayed
  ClassifyLimits limits_;
  // Last, so that the workers stop before anything they use goes.
  std::unique_ptr<WorkCrew> workers_;  // the helpers read; this thread decides
};

}  // namespace

void SetContentReport(ContentReport* report) { g_report = report; }

void ReplayLeaderLoop(std::uint32_t start, const std::vector<std::int32_t>& classOf) {
  const auto k = static_cast<std::uint32_t>(classOf.size());
  // at[p]: the file (by its first offset) now at start + p; where[f]: its offset now.
  std::vector<std::uint32_t> at(k);
  std::iota(at.begin(), at.end(), 0u);
  std::vector<std::uint32_t> where = at;

  // The members of each class, by class number.
  std::int32_t classes = 0;
  for (const std::int32_t c : classOf) classes = std::max(classes, c + 1);
  std::vector<std::uint32_t> firstMember(static_cast<std::size_t>(classes) + 1, 0);
  for (const std::int32_t c : classOf) {
    if (c >= 0) ++firstMember[static_cast<std::size_t>(c) + 1];
  }
  std::partial_sum(firstMember.begin(), firstMember.end(), firstMember.begin());
  std::vector<std::uint32_t> members(firstMember.back());
  {
    std::vector<std::uint32_t> fill(firstMember.begin(), firstMember.end() - 1);
    for (std::uint32_t f = 0; f < k; ++f) {
      if (classOf[f] >= 0) members[fill[static_cast<std::size_t>(classOf[f])]++] = f;
    }
  }

  std::vector<std::uint32_t> others;
  for (std::uint32_t p = 0; p < k; ++p) {
    const std::uint32_t leaderFile = at[p];
    const std::int32_t c = classOf[leaderFile];
    if (c < 0 || TableFile(start + p).group != 0) continue;
    const auto cls = static_cast<std::size_t>(c);
    if (firstMember[cls + 1] - firstMember[cls] < 2) continue;
    others.clear();
    for (std::uint32_t m = firstMember[cls]; m < firstMember[cls + 1]; ++m) {
      if (members[m] != leaderFile) others.push_back(members[m]);
    }
    std::sort(others.begin(), others.end(),
              [&where](std::uint32_t a, std::uint32_t b) { return where[a] < where[b]; });

    AppendToList(start + p);
    ++Catalogue.GroupCount;
    TableFile(start + p).group = Catalogue.GroupCount;
    if (g_report != nullptr) g_report->Comparing(BuildDirPath(TableFile(start + p).dir));
    std::uint32_t gather = p + 1;
    for (const std::uint32_t file : others) {
      const std::uint32_t j = where[file];
      TableFile(start + j).group = Catalogue.GroupCount;
      if (j > gather && TableFile(start + gather).group == 0) {
        std::swap(Catalogue.FileTable[start + gather], Catalogue.FileTable[start + j]);
        const std::uint32_t moved = at[gather];
        at[gather] = file;
        where[file] = gather;
        at[j] = moved;
        where[moved] = j;
        AppendToList(start + gather);
        ++gather;
      } else {
        AppendToList(start + j);
      }
      ReportDupCount();
    }
  }
}

void FindContentGroups() {
  Catalogue.DupCount = 0;
  ForgetDupBytes();
  ScanSettings.ListMode = kModeAlias;
  if (Catalogue.FileTable == nullptr) return;
  ShowMessage("Identifying duplicates by file contents");
  ProgressBegin();

  const std::uint32_t n = Catalogue.FileCount;
  Progress.ProgressTotal = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    FileRecord& file = TableFile(k);
    file.group = 0;
    // The marks of the list before (names of one file, kept by a rule) were
    // about its groups.
    file.flags &= static_cast<std::uint16_t>(~(kTagBit | kSharedBit | kKeptBit));
    Progress.ProgressTotal += ClustersAt(k);
  }
  Catalogue.TagCount = 0;
  Catalogue.GroupCount = 0;
  ProgressUpdate();
  if (!RunState.AbortRequested) ContentPass().Run();
  ProgressHide();
}

}  // namespace vdx
