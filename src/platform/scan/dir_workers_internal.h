#pragma once

// The read-ahead's shared state: the tree of directories the workers read,
// the pool and its lock, and what both its sides use, the workers
// (dir_workers.cc) and the naming thread (dir_naming.cc). Only these two
// files include it.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/scan/block_store.h"
#include "platform/scan/dir_cache.h"
#include "platform/scan/dir_workers.h"

namespace vdx::read_ahead {

// Entries of read listings held for the walk: a fifth of the entries the
// first reads have found so far, within these limits. A small tree holds
// little; a large one holds enough for the reads and the naming to run well
// ahead of the walk (the listings held are given up as the walk takes them,
// long before the catalogue reaches its size).
constexpr std::size_t kLeastBound = 20000;
constexpr std::size_t kMostBound = 200000;
constexpr std::size_t kBoundShare = 5;
// How long a walk waiting for the naming to get ahead lets it wait without
// getting further before it begins anyway.
constexpr auto kLeadStall = std::chrono::milliseconds(50);
// Reads again at once: a few keep ahead of the walk, and more would only
// contend with it for the lock. With a naming thread, the walk takes the
// lock once a directory and the reads again are what it waits for: twice
// as many.
constexpr int kMaxRefillers = 3;
constexpr int kMaxRefillersNaming = 6;

// A directory descriptor shared by the children still to be opened from it.
struct DirFd {
  explicit DirFd(int f) : fd(f) { ++open; }
  ~DirFd() {
    if (fd >= 0) close(fd);
    --open;
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int fd;
  static inline std::atomic<int> open{0};  // descriptors held now, all workers
};
using FdRef = std::shared_ptr<DirFd>;

enum class State : std::uint8_t {
  kQueued,     // never read
  kReading,    // a worker reads it for the first time
  kReady,      // read, its listing held
  kCounted,    // read and counted, its listing let go
  kRefilling,  // a worker reads it again
  kFailed,     // could not be read
  kExcluded,   // left out by --exclude: read only to be counted
  kNaming,     // the naming thread names its listing
  kNamed,      // named, waiting for the walk
  kTaken,      // the walk has its listing
};

// A listing named ahead and where the naming stood before it. There is one
// for every directory named and not yet taken, and they go in the order they
// came: from a block store, apart from the heap.
struct Ahead {
  NamedListing named;
  NamingMark before;
};

inline BlockStore& AheadBlocks() {
  static BlockStore* store = new BlockStore(std::size_t{128} * 1024);
  return *store;
}

struct AheadFree {
  void operator()(Ahead* ahead) const {
    ahead->~Ahead();
    AheadBlocks().Free(ahead);
  }
};
using AheadPtr = std::unique_ptr<Ahead, AheadFree>;

inline AheadPtr NewAhead() { return AheadPtr(new (AheadBlocks().Allocate(sizeof(Ahead))) Ahead()); }

// What a first read of a directory's directories alone found of the rest:
// the names of all its entries (each followed by a NUL byte, after this
// header), so that the read again need not read the directory again, and
// the directory's modification time then, which tells whether they are still
// its entries. From a block store of their own: they are many, and all gone
// again once the tree is read again.
struct EntryNames {
  std::int64_t mtimeNs;  // NanoTime
  std::size_t size;
  std::string_view Names() const { return {reinterpret_cast<const char*>(this + 1), size}; }
};

inline BlockStore& EntryNameBlocks() {
  static BlockStore* store = new BlockStore(std::size_t{256} * 1024);
  return *store;
}

struct EntryNamesFree {
  void operator()(EntryNames* names) const { EntryNameBlocks().Free(names); }
};
using EntryNamesPtr = std::unique_ptr<EntryNames, EntryNamesFree>;

inline EntryNamesPtr KeepEntryNames(std::string_view names, std::int64_t mtimeNs) {
  void* piece = EntryNameBlocks().Allocate(sizeof(EntryNames) + names.size());
  auto* kept = new (piece) EntryNames{mtimeNs, names.size()};
  names.copy(reinterpret_cast<char*>(kept + 1), names.size());
  return EntryNamesPtr(kept);
}

// One directory of the tree the workers read: kept small, as there is one
// for every directory of the drives.
struct PDir {
  PDir* parent = nullptr;
  const char* name = "";                 // host name in the parent, in the pool's name blocks
  std::unique_ptr<HostListing> listing;  // while held
  AheadPtr ahead;                        // while named and not yet taken
  EntryNamesPtr entryNames;              // while counted, when kept
  // What to open it from next: its parent (by name), or itself (as ".")
  // while it waits to be read again. None: from the drive's root.
  FdRef openFrom;
  ino_t inode = 0;               // of the directory read, once read
  std::int64_t mtime = 0;        // of the directory, as first read
  std::uint32_t self = 0;        // its place in the pool's directories
  std::uint32_t firstChild = 0;  // its directories follow there, in listing order
  std::uint32_t childCount = 0;
  std::uint32_t depth = 0;  // names below the drive's root
  std::uint16_t nameLength = 0;
  std::uint8_t drive = 0;
  State state = State::kQueued;
  bool fromSelf = false;
  bool kept = false;      // part of its parent's named listing
  bool excluded = false;  // it or a directory above it matches an --exclude pattern
  // First read for its directories alone: its files join the count when it
  // is read again.
  bool unsized = false;
  std::string_view Name() const { return std::string_view(name, nameLength); }
};

// The tree's directories, which never move once made: in blocks large
// enough to come from the host on their own, so that the tree, which lasts
// the whole scan, does not pin heap pages among the listings that come and
// go. A block's directories are made as they come, so that the part of the
// last block not yet needed is never touched.
class DirBlocks {
 public:
  DirBlocks() = default;
  DirBlocks(const DirBlocks&) = delete;
  DirBlocks& operator=(const DirBlocks&) = delete;
  ~DirBlocks() { clear(); }

  std::size_t size() const { return size_; }
  PDir& operator[](std::size_t i) { return At(i); }
  PDir& emplace_back() {
    if (size_ == blocks_.size() * kPerBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<Storage[]>(kPerBlock));
    }
    PDir* dir = new (&blocks_[size_ / kPerBlock][size_ % kPerBlock]) PDir();
    ++size_;
    return *dir;
  }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i) At(i).~PDir();
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  struct Storage {
    alignas(PDir) unsigned char bytes[sizeof(PDir)];
  };
  PDir& At(std::size_t i) {
    return *std::launder(reinterpret_cast<PDir*>(&blocks_[i / kPerBlock][i % kPerBlock]));
  }

  static constexpr std::size_t kPerBlock = 4096;
  std::vector<std::unique_ptr<Storage[]>> blocks_;
  std::size_t size_ = 0;
};

struct DriveCount {
  std::uint64_t clusters = 0;
  // Of those, the clusters of what excluded directories hold.
  std::uint64_t excluded = 0;
  std::uint64_t pending = 0;  // directories not yet read for the first time
  std::uint64_t unsized = 0;  // directories read for their directories alone
  bool started = false;
  bool done = false;
};

// A large directory read again, whose entries several workers look at (see
// dir_workers.cc).
struct SharedLook;

// Entries of a directory read again that one worker looks at: a larger one
// is cut into parts of this many, which any free worker helps with.
constexpr std::size_t kLookPart = 1024;

// The read-ahead: the workers, the naming thread and the tree they read.
// `mu` guards every field of the pool and the changing fields of every PDir
// (state, listing, ahead, entryNames, openFrom, fromSelf, inode, mtime,
// firstChild, childCount, kept), with two exceptions, read without it by a worker that
// reads a directory: the PDir fields fixed when it was made (parent, name,
// nameLength, self, depth, drive; and its parent's mtime, set at the
// parent's first read, before the directory was made), and `drives`, which
// only changes for a drive no worker reads.
struct Pool {
  std::mutex mu;
  std::condition_variable work;      // workers wait for jobs
  std::condition_variable change;    // the main thread waits for listings
  std::vector<std::thread> threads;  // started and joined by the main thread
  bool stop = false;
  bool keepListings = false;
  bool directoriesFirst = false;  // see StartReadAhead
  bool leaveFiles = false;        // see StartReadAhead
  // The drives the walk goes through (those of StartReadAhead, not those
  // only counted): only theirs may be read for their directories alone.
  bool walked[26] = {};
  int busy = 0;
  int alive = 0;      // workers still in their loop
  int sleeping = 0;   // workers waiting for work
  int waking = 0;     // of those, the ones woken and not yet running again
  int refilling = 0;  // reads again under way
  // The directories the walk and the naming thread wait for: atomic, so
  // that a worker reading several can see without the lock whether one it
  // has read is waited for (they change with pool.mu held).
  std::atomic<PDir*> awaited{nullptr};
  int countWaiters = 0;
  bool overflowed = false;  // a first read did not fit under the bound
  bool listingsAllowed = true;
  std::size_t bound = 0;      // fixed by a test; 0: from the entries found
  std::size_t found = 0;      // entries the first reads found since the start
  std::size_t held = 0;       // entries of listings read and not yet named
  std::size_t heldNamed = 0;  // entries of listings named and not yet taken
  std::size_t peak = 0;
  std::size_t taken = 0;
  std::size_t keptNameBytes = 0;  // of the directories' EntryNames

  // The naming thread.
  std::thread namer;                  // started and joined by the main thread
  std::condition_variable namerWake;  // it waits for listings
  bool naming = false;                // it runs, or ended and was not settled
  bool namerStop = false;
  bool namerDone = false;
  // It named the whole tree: no listing will have to be read again unless
  // the walk goes another way.
  bool namedAll = false;
  bool namingAllowed = true;
  bool namerLeads = false;
  std::function<void()> afterLead;
  bool leadAwaited = false;  // AwaitNamingLead waits
  std::atomic<PDir*> namerAwaited{nullptr};
  bool namerWantsRoom = false;  // it waits for the walk to take named listings
  std::deque<PDir*> named;      // named and not yet taken, in the walk's order
  // The roots of the drives it names, ascending (a drive only counted, whose
  // root comes later, is not walked).
  std::vector<PDir*> namerRoots;
  std::size_t namedTaken = 0;
  // Entries of named listings taken since the heap was last trimmed.
  std::size_t takenSinceTrim = 0;

  std::vector<PDir*> queued;  // first reads, the next wanted on top
  // Where refilling has got to, in the walk's order (depth first, children
  // in listing order, drives ascending); null before the first root.
  PDir* cursor = nullptr;
  std::size_t cursorRoot = 0;
  std::vector<PDir*> roots;
  std::deque<PDir*> urgent;  // wanted by the walk now
  // Directories read again whose parts are not all taken yet, first come
  // first, and how many were shared since the program began (tests).
  std::vector<SharedLook*> shared;
  // Tests make it small. Read without the lock: every read again asks.
  std::atomic<std::size_t> lookPart{kLookPart};
  std::size_t looksShared = 0;
  DirBlocks dirs;
  std::vector<std::unique_ptr<char[]>> nameBlocks;
  std::size_t nameBlockUsed = 0;
  std::vector<PDir*> byNode;  // by the walk's node of the directory; null when not known
  ReadAheadDrive drives[26];
  DriveCount counts[26];
  bool stopsAtExit = false;  // StopAtExit is among the exit routines; main thread only
};

inline Pool& P() {
  static Pool* pool = new Pool();
  return *pool;
}

// The functions below that take the pool require pool.mu, unless they say
// otherwise; those handed the lock itself let it go while they wait or ask
// the host, and hold it again when they return.

inline std::size_t Bound(const Pool& pool) {
  if (pool.bound != 0) return pool.bound;
  return std::clamp(pool.found / kBoundShare, kLeastBound, kMostBound);
}

// How many entries of named listings may wait for the walk: five times the
// bound of read ones (at least about 5 MB), so that the start-up calibration
// of an unattended run names a tree of 100,000 files, and most of a tree of
// a million, before the walk begins, and the naming keeps well ahead of the
// walk on larger ones.
inline std::size_t NamedBound(const Pool& pool) { return 5 * Bound(pool); }

// Bytes of entry names kept for reads again (see EntryNames): about 24 an
// entry (a name and its NUL byte) for as many entries as may wait named,
// 24 MB at most; past them, directories are read again whole.
inline std::size_t KeptNamesBound(const Pool& pool) { return 24 * NamedBound(pool); }

// Entries of named listings the walk takes between two trims of the heap.
constexpr std::size_t kTrimEvery = 4096;

inline int MaxRefillers(const Pool& pool) {
  return pool.naming ? kMaxRefillersNaming : kMaxRefillers;
}

// The threads to wake once the lock is let go: a thread woken while the lock
// is held only wakes to wait for it, and each wake-up costs the waker a
// system call.
struct Wakes {
  int workers = 0;
  bool namer = false;   // the naming thread
  bool change = false;  // the main thread
};

// Counts up to `n` more workers to be woken, no more than sleep and were not
// woken already: a worker woken for nothing only contends for the lock.
inline void WakeWorkers(Pool& pool, std::size_t n, Wakes& wakes) {
  const int idle = pool.sleeping - pool.waking;
  const int count = static_cast<int>(std::min<std::size_t>(n, idle > 0 ? idle : 0));
  pool.waking += count;
  wakes.workers += count;
}

// Wakes what `wakes` holds and clears it; without pool.mu, or with it where
// the caller is about to let it go anyway.
inline void Issue(Pool& pool, Wakes& wakes) {
  for (; wakes.workers > 0; --wakes.workers) pool.work.notify_one();
  if (wakes.namer) pool.namerWake.notify_one();
  if (wakes.change) pool.change.notify_all();
  wakes = Wakes();
}

inline PDir* Child(Pool& pool, const PDir* dir, std::uint32_t i) {
  return &pool.dirs[dir->firstChild + i];
}

// Of the naming thread (dir_naming.cc). Each requires pool.mu.

// Stops the naming thread and forgets what the walk did not take: the names
// go from the naming state, the listings are read again when wanted. Main
// thread only: the naming state is the main thread's again on return.
void StopNamer(Pool& pool, std::unique_lock<std::mutex>& lock);
// Hands the naming state to a new naming thread. Main thread only.
void StartNamer(Pool& pool);
// One more read again, when a worker sleeps and something is left for it.
void WakeRefiller(Pool& pool, Wakes& wakes);

// Of the workers (dir_workers.cc), requiring pool.mu: the read-ahead
// directory the walk means by `node`, or null.
PDir* FindDir(Pool& pool, std::uint32_t node, std::uint32_t parent, std::string_view host);

}  // namespace vdx::read_ahead
