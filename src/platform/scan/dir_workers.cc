#include "platform/scan/dir_workers.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/host_files.h"
#include "platform/host/process.h"
#include "platform/host/scan_filters.h"
#include "platform/host/work_crew.h"
#include "platform/scan/attributes.h"
#include "platform/scan/block_store.h"

namespace vdx {
namespace {

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Entries of read listings held for the walk: a fifth of the entries the
// first reads have found so far, within these limits. A small tree holds
// little; a large one holds enough for the reads and the naming to run well
// ahead of the walk (the listings held are given up as the walk takes them,
// long before the catalogue reaches its size).
constexpr std::size_t kLeastBound = 20000;
constexpr std::size_t kMostBound = 200000;
constexpr std::size_t kBoundShare = 5;
// Descriptors held for reads again, past which they open from the drive's
// root (half of them at most kept by directories for themselves): at most
// an eighth of the process's limit, so that the walk and the content pass
// always have theirs.
constexpr int kMaxHeldFds = 1024;
// How long a walk waiting for the naming to get ahead lets it wait without
// getting further before it begins anyway.
constexpr auto kLeadStall = std::chrono::milliseconds(50);
// Directories this deep or less are read again by their path from the root.
constexpr std::uint32_t kShallowDepth = 32;
// Reads again at once: a few keep ahead of the walk, and more would only
// contend with it for the lock. With a naming thread, the walk takes the
// lock once a directory and the reads again are what it waits for: twice
// as many.
constexpr int kMaxRefillers = 3;
constexpr int kMaxRefillersNaming = 6;
// First reads a worker makes between two holds of the lock when nobody
// waits for them: each hold of the lock that others wait for costs them a
// wake-up, which costs microseconds. (Reads again are wanted one by one, in
// the walk's order, as soon as each is read.)
constexpr std::size_t kBatch = 8;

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

int HeldFdLimit() {
  static const int limit = [] {
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxHeldFds;
    return static_cast<int>(std::min<rlim_t>(kMaxHeldFds, lim.rlim_cur / 8));
  }();
  return limit;
}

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

BlockStore& AheadBlocks() {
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

AheadPtr NewAhead() { return AheadPtr(new (AheadBlocks().Allocate(sizeof(Ahead))) Ahead()); }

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

BlockStore& EntryNameBlocks() {
  static BlockStore* store = new BlockStore(std::size_t{256} * 1024);
  return *store;
}

struct EntryNamesFree {
  void operator()(EntryNames* names) const { EntryNameBlocks().Free(names); }
};
using EntryNamesPtr = std::unique_ptr<EntryNames, EntryNamesFree>;

EntryNamesPtr KeepEntryNames(std::string_view names, std::int64_t mtimeNs) {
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
  DirBlocks dirs;
  std::vector<std::unique_ptr<char[]>> nameBlocks;
  std::size_t nameBlockUsed = 0;
  std::vector<PDir*> byNode;  // by the walk's node of the directory; null when not known
  ReadAheadDrive drives[26];
  DriveCount counts[26];
  bool stopsAtExit = false;  // StopAtExit is among the exit routines; main thread only
};

Pool& P() {
  static Pool* pool = new Pool();
  return *pool;
}

// The functions below that take the pool require pool.mu, unless they say
// otherwise; those handed the lock itself let it go while they wait or ask
// the host, and hold it again when they return.

std::size_t Bound(const Pool& pool) {
  if (pool.bound != 0) return pool.bound;
  return std::clamp(pool.found / kBoundShare, kLeastBound, kMostBound);
}

// How many entries of named listings may wait for the walk: five times the
// bound of read ones (at least about 5 MB), so that the start-up calibration
// of an unattended run names a tree of 100,000 files, and most of a tree of
// a million, before the walk begins, and the naming keeps well ahead of the
// walk on larger ones.
std::size_t NamedBound(const Pool& pool) { return 5 * Bound(pool); }

// Bytes of entry names kept for reads again (see EntryNames): about 24 an
// entry (a name and its NUL byte) for as many entries as may wait named,
// 24 MB at most; past them, directories are read again whole.
std::size_t KeptNamesBound(const Pool& pool) { return 24 * NamedBound(pool); }

// Entries of named listings the walk takes between two trims of the heap.
constexpr std::size_t kTrimEvery = 4096;

int MaxRefillers(const Pool& pool) { return pool.naming ? kMaxRefillersNaming : kMaxRefillers; }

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
void WakeWorkers(Pool& pool, std::size_t n, Wakes& wakes) {
  const int idle = pool.sleeping - pool.waking;
  const int count = static_cast<int>(std::min<std::size_t>(n, idle > 0 ? idle : 0));
  pool.waking += count;
  wakes.workers += count;
}

// Wakes what `wakes` holds and clears it; without pool.mu, or with it where
// the caller is about to let it go anyway.
void Issue(Pool& pool, Wakes& wakes) {
  for (; wakes.workers > 0; --wakes.workers) pool.work.notify_one();
  if (wakes.namer) pool.namerWake.notify_one();
  if (wakes.change) pool.change.notify_all();
  wakes = Wakes();
}

PDir* Child(Pool& pool, const PDir* dir, std::uint32_t i) {
  return &pool.dirs[dir->firstChild + i];
}

// A copy of `name`, NUL-terminated, that lasts as long as the tree.
const char* KeepName(Pool& pool, std::string_view name) {
  constexpr std::size_t kBlock = 256 * 1024;  // from the host on its own, as the tree's blocks
  const std::size_t need = name.size() + 1;
  if (pool.nameBlocks.empty() || pool.nameBlockUsed + need > kBlock) {
    pool.nameBlocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlock, need)));
    pool.nameBlockUsed = 0;
  }
  char* at = pool.nameBlocks.back().get() + pool.nameBlockUsed;
  name.copy(at, name.size());
  at[name.size()] = '\0';
  pool.nameBlockUsed += need;
  return at;
}

PDir*& ByNode(Pool& pool, std::uint32_t node) {
  if (node >= pool.byNode.size()) pool.byNode.resize(std::size_t{node} + 1, nullptr);
  return pool.byNode[node];
}

// Opens a directory read before, from its drive's root by its host names.
// Without pool.mu: it reads only the fixed fields of the directory and its
// parents.
int ReopenDir(const Pool& pool, const PDir* dir) {
  std::vector<const PDir*> names;
  for (const PDir* at = dir; at->parent != nullptr; at = at->parent) names.push_back(at);
  const int rootFd = pool.drives[dir->drive].rootFd;
  std::string relative;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!relative.empty()) relative += '/';
    relative += (*it)->Name();
  }
  if (relative.empty()) return fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  HostFiles& files = ActiveHostFiles();
  int fd = files.OpenBeneath(rootFd, relative.c_str(), kDirOpenFlags, {});
  if (fd >= 0) return fd;
  // Without openat2, or past its path limit: one name at a time.
  fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  for (auto it = names.rbegin(); it != names.rend() && fd >= 0; ++it) {
    int next = files.OpenAt(fd, (*it)->name, kDirOpenFlags, 0, {});
    close(fd);
    fd = next;
  }
  return fd;
}

// The host path of `dir` below its drive's directory, '/' after each name.
std::string RelativePath(const PDir* dir) {
  std::vector<const PDir*> names;
  for (const PDir* at = dir; at->parent != nullptr; at = at->parent) names.push_back(at);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += (*it)->Name();
    path += '/';
  }
  return path;
}

// True while the refill cursor must stay on `dir`: it is not read yet (its
// children are not known yet), or it lies deep and its parent is being read
// again, whose descriptor it will be opened from rather than from the
// drive's root (a path of a few names opens as fast as one name).
bool HoldsCursor(const PDir* dir) {
  return dir->state == State::kQueued || dir->state == State::kReading ||
         (dir->state == State::kCounted && dir->depth > kShallowDepth && dir->openFrom == nullptr &&
          dir->parent->state == State::kRefilling);
}

// Moves the refill cursor to the next directory in the walk's order; false
// past the last. A directory still to be read again, or one that holds the
// cursor, keeps it.
bool SeekRefill(Pool& pool) {
  PDir* at = pool.cursor;
  if (at != nullptr && (at->state == State::kCounted || HoldsCursor(at))) return true;
  if (at == nullptr) {
    if (pool.cursorRoot >= pool.roots.size()) return false;
    pool.cursor = pool.roots[pool.cursorRoot];
    return true;
  }
  if (at->childCount > 0 && !at->excluded) {
    pool.cursor = Child(pool, at, 0);
    return true;
  }
  while (at->parent != nullptr) {
    const std::uint32_t next = at->self - at->parent->firstChild + 1;
    if (next < at->parent->childCount) {
      pool.cursor = Child(pool, at->parent, next);
      return true;
    }
    at = at->parent;
  }
  ++pool.cursorRoot;
  pool.cursor = pool.cursorRoot < pool.roots.size() ? pool.roots[pool.cursorRoot] : nullptr;
  return pool.cursor != nullptr;
}

// Takes the next job: what the walk waits for, then first reads (while the
// held listings are under the bound, or to count), then refills.
PDir* NextJob(Pool& pool) {
  while (!pool.urgent.empty()) {
    PDir* dir = pool.urgent.front();
    pool.urgent.pop_front();
    if (dir->state == State::kQueued || dir->state == State::kCounted) return dir;
  }
  while (!pool.queued.empty()) {
    PDir* dir = pool.queued.back();
    pool.queued.pop_back();
    // Not when it was asked for first and read already.
    if (dir->state == State::kQueued) return dir;
  }
  if (pool.keepListings && pool.overflowed) {
    while (pool.refilling < MaxRefillers(pool) && pool.held < Bound(pool) && SeekRefill(pool)) {
      PDir* dir = pool.cursor;
      if (HoldsCursor(dir)) break;
      if (dir->state == State::kCounted) return dir;
    }
  }
  return nullptr;
}

// A directory a worker is about to read, as it was under the lock.
struct ReadJob {
  PDir* dir = nullptr;
  bool first = false;  // never read before: its directories are still to be made
  // A first read that only counts, of a listing that will be read again:
  // its directories alone are looked at, the rest counted when read again.
  bool directoriesOnly = false;
  bool urgent = false;         // the walk or the naming thread waited for it already
  FdRef from;                  // what to open it from; null: from the drive's root
  const char* name = nullptr;  // its name in `from` ("." for itself)
  // A read again: the entries its first read found, and the inode read then.
  EntryNamesPtr names;
  ino_t inode = 0;
};

// What a read found, without the lock.
struct ReadResult {
  // Made by the reader, so that the lock is never held while the allocator
  // is asked.
  std::unique_ptr<HostListing> listing;
  EntryNamesPtr names;  // of a read of the directories alone
  FdRef own;            // the directory's descriptor, for its children to open from
  ino_t inode = 0;
  std::int64_t mtime = 0;
  std::size_t entries = 0;  // of the directory, all of them read or not
  bool ok = false;
};

// Marks `dir` as being read and takes what it is to be opened from.
// Requires pool.mu.
ReadJob BeginRead(Pool& pool, PDir* dir) {
  ReadJob job;
  job.dir = dir;
  job.first = dir->state == State::kQueued;
  job.urgent = pool.awaited == dir || pool.namerAwaited == dir;
  // Past the bound a first read's listing is let go and read again as the
  // walk comes near, which looks at every entry then: when the count may
  // wait for that, the first read need only find the directories below it.
  // A directory the walk never enters (excluded, or on a drive only
  // counted) is read whole, as its count comes from nowhere else.
  job.directoriesOnly = job.first && !job.urgent && pool.keepListings && pool.directoriesFirst &&
                        pool.walked[dir->drive] && pool.overflowed && !dir->excluded;
  dir->state = job.first ? State::kReading : State::kRefilling;
  job.from = std::move(dir->openFrom);
  job.name = dir->fromSelf ? "." : dir->name;
  dir->fromSelf = false;
  if (dir->entryNames != nullptr) {
    pool.keptNameBytes -= dir->entryNames->size;
    job.names = std::move(dir->entryNames);
    job.inode = dir->inode;
  }
  ++pool.busy;
  if (!job.first) ++pool.refilling;
  return job;
}

// Opens and lists the directory of `job`. Runs without pool.mu: it reads
// only what never changes once made (the drives, the tree's names and
// parents, the parent's first time).
ReadResult ReadJobDirectory(const Pool& pool, ReadJob& job) {
  const PDir* dir = job.dir;
  const ReadAheadDrive& drive = pool.drives[dir->drive];
  // Opened from a descriptor held for it when there is one (always for a
  // first read), else by its names from the drive's root: a deep chain read
  // again from the root, directory by directory, would cost its depth each.
  int fd;
  if (job.from != nullptr) {
    fd = ActiveHostFiles().OpenAt(job.from->fd, job.name, kDirOpenFlags, 0, {});
  } else if (!job.first) {
    fd = ReopenDir(pool, dir);
  } else {
    fd = fcntl(drive.rootFd, F_DUPFD_CLOEXEC, 0);
  }
  job.from.reset();
  ReadResult result;
  result.listing = std::make_unique<HostListing>();
  HostListing& listing = *result.listing;
  listing.clusterBytes = drive.clusterBytes;
  DriveMount mount;
  std::int64_t mtimeNs = 0;
  const bool identified =
      fd >= 0 && IdentifyFd(fd, mount, result.inode, &result.mtime, &mtimeNs) &&
      mount.device == drive.mount.device &&
      (mount.mountId == 0 || drive.mount.mountId == 0 || mount.mountId == drive.mount.mountId);
  if (!identified) {
    result.ok = false;
  } else if (job.directoriesOnly) {
    std::string_view names;
    result.ok = ReadHostDirectories(fd, drive.mount, listing, result.entries, &names);
    if (result.ok && !names.empty()) result.names = KeepEntryNames(names, mtimeNs);
  } else if (job.names != nullptr && result.inode == job.inode && mtimeNs == job.names->mtimeNs) {
    // Unchanged since its first read: its entries are the names read then.
    result.ok = ReadHostEntries(fd, drive.mount, job.names->Names(), listing);
  } else {
    result.ok = ReadHostListing(fd, drive.mount, listing);
  }
  job.names.reset();
  if (!job.directoriesOnly) result.entries = listing.entries.size();
  result.own = std::make_shared<DirFd>(fd);
  // The search shows the directory's time as ".", its parent's as "..";
  // the parent was read first, and keeps its first time.
  listing.dotTimes = result.ok;
  listing.selfMtime = result.mtime;
  listing.parentMtime = dir->parent != nullptr ? dir->parent->mtime : 0;
  return result;
}

// Read again, the directory's children still to be read again are opened
// from it; returns how many. Requires pool.mu.
std::size_t HandDescriptorToChildren(Pool& pool, PDir* dir, const FdRef& own) {
  if (DirFd::open >= HeldFdLimit()) return 0;
  std::size_t handed = 0;
  for (std::uint32_t i = 0; i < dir->childCount; ++i) {
    PDir* child = Child(pool, dir, i);
    if (child->state == State::kCounted && child->openFrom == nullptr) {
      child->openFrom = own;
      ++handed;
    }
  }
  return handed;
}

// Read for the first time: the directory's own directories join the tree,
// queued to be read next, and its entries join its drive's count. Returns
// how many directories it has. Requires pool.mu.
std::size_t CountFirstRead(Pool& pool, PDir* dir, const ReadResult& result, bool directoriesOnly) {
  DriveCount& count = pool.counts[dir->drive];
  std::size_t made = 0;
  if (result.ok) {
    const ScanFilters& filters = PlatformScanFilters();
    const std::string relative =
        filters.excludes.empty() || dir->excluded ? std::string() : RelativePath(dir);
    dir->firstChild = static_cast<std::uint32_t>(pool.dirs.size());
    const HostListing& listing = *result.listing;
    for (const HostEntry& e : listing.entries) {
      if ((e.attrib & kAttrDirectory) == 0) continue;
      PDir& child = pool.dirs.emplace_back();
      child.parent = dir;
      child.name = KeepName(pool, listing.Name(e));
      child.nameLength = static_cast<std::uint16_t>(e.nameLength);
      child.openFrom = result.own;
      child.self = static_cast<std::uint32_t>(pool.dirs.size() - 1);
      child.depth = dir->depth + 1;
      child.drive = dir->drive;
      child.excluded =
          dir->excluded || (!filters.excludes.empty() &&
                            PathExcluded(filters, relative + std::string(listing.Name(e))));
    }
    made = pool.dirs.size() - dir->firstChild;
    dir->childCount = static_cast<std::uint32_t>(made);
    if (directoriesOnly) {
      dir->unsized = true;
      ++count.unsized;
    } else {
      count.clusters += listing.clusters;
      if (dir->excluded) count.excluded += listing.clusters;
    }
    pool.found += result.entries;
  }
  count.pending += made;
  for (std::size_t i = made; i-- > 0;) {
    pool.queued.push_back(Child(pool, dir, static_cast<std::uint32_t>(i)));
  }
  if (--count.pending == 0 && count.unsized == 0) count.done = true;
  return made;
}

// Read again after a first read of its directories alone: its entries join
// its drive's count now (none when it could not be read, as for a first
// read). Requires pool.mu.
void CountReadAgain(Pool& pool, PDir* dir, const ReadResult& result) {
  if (!dir->unsized) return;
  DriveCount& count = pool.counts[dir->drive];
  dir->unsized = false;
  if (result.ok) count.clusters += result.listing->clusters;
  if (--count.unsized == 0 && count.pending == 0) count.done = true;
}

// Gives the directory its new state: failed, held for the walk (a read
// again, a listing waited for, or one that fits under the bound), or only
// counted. Requires pool.mu.
void SettleRead(Pool& pool, PDir* dir, ReadResult& result, const ReadJob& job, bool wanted,
                Wakes& wakes) {
  const std::size_t entries = result.listing->entries.size();
  const bool first = job.first;
  if (!result.ok) {
    dir->state = State::kFailed;
  } else if (dir->excluded) {
    // The walk never enters it: counted, never held, named or read again.
    dir->state = State::kExcluded;
  } else if (pool.keepListings && !job.directoriesOnly &&
             (!first || wanted || (!pool.overflowed && pool.held + entries <= Bound(pool)))) {
    pool.held += entries;
    pool.peak = std::max(pool.peak, pool.held + pool.heldNamed);
    dir->listing = std::move(result.listing);
    dir->state = State::kReady;
  } else {
    // From the first listing that does not fit on, first reads only count:
    // what is kept then is the walk's next stretch, refilled in its order.
    pool.overflowed = true;
    dir->state = State::kCounted;
    if (result.names != nullptr &&
        pool.keptNameBytes + result.names->size <= KeptNamesBound(pool)) {
      pool.keptNameBytes += result.names->size;
      dir->entryNames = std::move(result.names);
    }
    if (pool.keepListings && DirFd::open < HeldFdLimit() / 2) {
      dir->openFrom = result.own;
      dir->fromSelf = true;
    }
    // Its directories alone were read, and it is waited for already: it is
    // read again at once.
    if (job.directoriesOnly && wanted) {
      pool.urgent.push_front(dir);
      WakeWorkers(pool, 1, wakes);
    }
  }
}

// Takes what a read found into the tree, and adds whoever waits for it to
// `wakes`. Requires pool.mu.
void EndRead(Pool& pool, const ReadJob& job, ReadResult& result, Wakes& wakes) {
  PDir* dir = job.dir;
  --pool.busy;
  if (!job.first) --pool.refilling;
  if (pool.stop) return;
  // The walk may have come to wait for this directory while it was read: it
  // must get the listing, or it would wait for a refill nobody makes.
  const bool wanted = job.urgent || pool.awaited == dir || pool.namerAwaited == dir;
  const std::size_t handed =
      result.ok && !job.first ? HandDescriptorToChildren(pool, dir, result.own) : 0;
  const std::size_t made = job.first ? CountFirstRead(pool, dir, result, job.directoriesOnly) : 0;
  if (!job.first) CountReadAgain(pool, dir, result);
  dir->inode = result.inode;
  if (job.first) dir->mtime = result.mtime;
  SettleRead(pool, dir, result, job, wanted, wakes);
  const DriveCount& count = pool.counts[dir->drive];
  if (pool.awaited == dir || (pool.countWaiters > 0 && count.done)) wakes.change = true;
  if (pool.namerAwaited == dir) wakes.namer = true;
  // This worker goes on with the first new directory; one more for each of
  // the others, while the rest sleep on.
  const std::size_t more = std::max(made, handed);
  if (more > 1) WakeWorkers(pool, std::min<std::size_t>(more - 1, kMaxCrewThreads), wakes);
}

// Another first read for a worker that has `jobs` of them already, while
// at least one is left for each worker and nobody asks for a directory.
// Requires pool.mu.
PDir* NextBatchJob(Pool& pool, const std::vector<ReadJob>& jobs) {
  if (jobs.size() >= kBatch || !jobs.back().first || jobs.back().urgent || !pool.urgent.empty()) {
    return nullptr;
  }
  while (pool.queued.size() >= static_cast<std::size_t>(pool.alive)) {
    PDir* dir = pool.queued.back();
    pool.queued.pop_back();
    if (dir->state == State::kQueued) return dir;
  }
  return nullptr;
}

// Reads `first` and what more NextBatchJob gives, letting the lock go
// meanwhile, and takes what they found into the tree: once at the end, or
// as soon as the walk or the naming thread waits for one read. The threads
// the reads before left in `wakes` are woken while the lock is let go.
// Requires pool.mu, held through `lock`.
void ReadBatch(Pool& pool, PDir* first, std::unique_lock<std::mutex>& lock, Wakes& wakes,
               std::vector<ReadJob>& jobs, std::vector<ReadResult>& results) {
  jobs.clear();
  jobs.push_back(BeginRead(pool, first));
  for (PDir* dir = NextBatchJob(pool, jobs); dir != nullptr; dir = NextBatchJob(pool, jobs)) {
    jobs.push_back(BeginRead(pool, dir));
  }
  lock.unlock();
  Issue(pool, wakes);
  // What the batch before left (listings only counted, descriptors no child
  // holds) goes now, without the lock: that closes descriptors and frees.
  results.clear();
  results.resize(jobs.size());
  std::size_t ended = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    results[i] = ReadJobDirectory(pool, jobs[i]);
    const PDir* dir = jobs[i].dir;
    const bool waitedFor = pool.awaited == dir || pool.namerAwaited == dir;
    if (i + 1 < jobs.size() && !waitedFor) continue;
    lock.lock();
    for (; ended <= i; ++ended) EndRead(pool, jobs[ended], results[ended], wakes);
    if (i + 1 == jobs.size()) break;
    lock.unlock();
    Issue(pool, wakes);
  }
}

// True when no directory is left to be read for the first time.
bool FirstReadsDone(const Pool& pool) {
  for (const DriveCount& count : pool.counts) {
    if (count.pending != 0) return false;
  }
  return true;
}

// A worker's thread, until there is nothing left to read or the pool stops.
void WorkerLoop() {
  pthread_setname_np(pthread_self(), "vdx-worker");
  Pool& pool = P();
  // Before the lock, so that what the last batch left goes after it.
  std::vector<ReadJob> jobs;
  std::vector<ReadResult> results;
  std::unique_lock<std::mutex> lock(pool.mu);
  Wakes wakes;
  for (;;) {
    if (pool.stop) break;
    PDir* dir = NextJob(pool);
    if (dir != nullptr) {
      ReadBatch(pool, dir, lock, wakes, jobs, results);
      continue;
    }
    Issue(pool, wakes);
    // Nothing left to read, and nothing being read that could add more;
    // during a scan, once the whole tree is named (what a worker's thread
    // holds goes with it: its cached heap blocks keep pages resident).
    if (pool.busy == 0 && pool.queued.empty() && pool.urgent.empty() &&
        (!pool.keepListings || pool.namedAll)) {
      pool.work.notify_all();
      break;
    }
    // Once every directory was read for the first time, what is left is
    // read again by a few at once: the others end rather than sleep, and
    // their threads' memory goes with them.
    if (pool.keepListings && pool.alive > MaxRefillers(pool) + 1 && pool.queued.empty() &&
        pool.urgent.empty() && FirstReadsDone(pool)) {
      break;
    }
    ++pool.sleeping;
    pool.work.wait(lock);
    --pool.sleeping;
    if (pool.waking > 0) --pool.waking;
  }
  Issue(pool, wakes);
  --pool.alive;
  pool.change.notify_all();
}

// The directory after `at` in the walk's order: its first directory kept in
// its named listing when `descend`, else the next kept one after it on the
// way back up; then the next drive's root.
PDir* NextInWalkOrder(Pool& pool, PDir* at, bool descend, std::size_t& root) {
  if (descend) {
    for (std::uint32_t i = 0; i < at->childCount; ++i) {
      if (Child(pool, at, i)->kept) return Child(pool, at, i);
    }
  }
  for (; at->parent != nullptr; at = at->parent) {
    for (std::uint32_t i = at->self - at->parent->firstChild + 1; i < at->parent->childCount; ++i) {
      if (Child(pool, at->parent, i)->kept) return Child(pool, at->parent, i);
    }
  }
  ++root;
  return root < pool.namerRoots.size() ? pool.namerRoots[root] : nullptr;
}

bool Pending(State state) {
  return state == State::kQueued || state == State::kReading || state == State::kCounted ||
         state == State::kRefilling;
}

// One more read again, when a worker sleeps and something is left for it.
void WakeRefiller(Pool& pool, Wakes& wakes) {
  if (pool.overflowed && pool.held < Bound(pool) && pool.refilling < MaxRefillers(pool) &&
      (pool.cursor != nullptr || pool.cursorRoot < pool.roots.size())) {
    WakeWorkers(pool, 1, wakes);
  }
}

// The naming thread: names the listings in the walk's order, each as soon as
// it is read, until the last or until it is stopped. A directory the
// workers could not read is left out with its subtree, as the walk fails to
// enter it too. A directory of a listing that the workers' tree does not
// have (made since the tree was read) ends the naming there: the walk reads
// it and what follows itself. The naming thread; it owns the naming state
// from its start until StopNamer has joined it.
void NamerLoop() {
  pthread_setname_np(pthread_self(), "vdx-namer");
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  std::size_t root = 0;
  PDir* at = pool.namerRoots.empty() ? nullptr : pool.namerRoots.front();
  PDir* urged = nullptr;
  std::vector<std::uint32_t> keptDirs;
  std::vector<PDir*> children;
  std::vector<PDir*> keptChildren;
  Wakes wakes;
  while (at != nullptr && !pool.namerStop) {
    // Named listings are bounded as read ones are: past the bound the
    // naming waits for the walk to take some.
    if (pool.heldNamed >= NamedBound(pool) && pool.awaited == nullptr) {
      if (pool.leadAwaited) wakes.change = true;
      Issue(pool, wakes);
      pool.namerAwaited = at;
      pool.namerWantsRoom = true;
      pool.namerWake.wait(lock);
      pool.namerWantsRoom = false;
      continue;
    }
    if (Pending(at->state)) {
      // Asked for first: it is named as soon as it is read, so that it is
      // held only for a moment beyond the bound.
      if (urged != at && (at->state == State::kQueued || at->state == State::kCounted)) {
        urged = at;
        pool.urgent.push_front(at);
        WakeWorkers(pool, 1, wakes);
      }
      Issue(pool, wakes);
      pool.namerAwaited = at;
      pool.namerWake.wait(lock);
      continue;
    }
    pool.namerAwaited = nullptr;
    if (at->state != State::kReady) {
      at = NextInWalkOrder(pool, at, false, root);
      continue;
    }
    at->state = State::kNaming;
    std::unique_ptr<HostListing> listing = std::move(at->listing);
    const DriveMount mount = pool.drives[at->drive].mount;
    // Its directories are fixed since its first read, and never move.
    children.clear();
    for (std::uint32_t i = 0; i < at->childCount; ++i) children.push_back(Child(pool, at, i));
    lock.unlock();
    Issue(pool, wakes);

    AheadPtr ahead = NewAhead();
    ahead->before = MarkNaming();
    NameAhead(mount, *listing, ahead->named, keptDirs);
    keptChildren.clear();
    bool complete = true;
    for (std::uint32_t index : keptDirs) {
      const std::string_view name = listing->Name(listing->entries[index]);
      auto it = std::lower_bound(children.begin(), children.end(), name,
                                 [](const PDir* d, std::string_view n) { return d->Name() < n; });
      if (it == children.end() || (*it)->Name() != name) {
        complete = false;
        break;
      }
      keptChildren.push_back(*it);
    }
    const std::size_t readEntries = listing->entries.size();
    listing.reset();

    lock.lock();
    pool.held -= readEntries;
    pool.heldNamed += ahead->named.entryCount;
    pool.peak = std::max(pool.peak, pool.held + pool.heldNamed);
    at->ahead = std::move(ahead);
    at->state = State::kNamed;
    pool.named.push_back(at);
    // The walk enters no excluded directory, so the naming leaves them out.
    for (PDir* child : keptChildren) child->kept = !child->excluded;
    // The walk waits for this one, or for one it will now find passed by.
    if (pool.awaited != nullptr && (pool.awaited == at || pool.named.front() != pool.awaited)) {
      wakes.change = true;
    }
    WakeRefiller(pool, wakes);
    if (!complete) break;
    at = NextInWalkOrder(pool, at, true, root);
  }
  Issue(pool, wakes);
  pool.namerAwaited = nullptr;
  if (at == nullptr && !pool.namerStop) {
    // Every name of the scan is given: the tables that find names and
    // aliases are not wanted until names are given again (they are made
    // again then), and the catalogue the walk builds grows into their room.
    lock.unlock();
    ReleaseNamingTables();
    lock.lock();
  }
  pool.namerDone = true;
  pool.namedAll = at == nullptr && !pool.namerStop;
  pool.change.notify_all();
  if (pool.namedAll) pool.work.notify_all();  // the workers may end
}

// Stops the naming thread and forgets what the walk did not take: the names
// go from the naming state, the listings are read again when wanted. Main
// thread only: the naming state is the main thread's again on return.
void StopNamer(Pool& pool, std::unique_lock<std::mutex>& lock) {
  if (!pool.naming) return;
  pool.namerStop = true;
  pool.namerWake.notify_all();
  std::thread namer = std::move(pool.namer);
  lock.unlock();
  if (namer.joinable()) namer.join();
  HandNamingTo();
  lock.lock();
  pool.naming = false;
  pool.namerStop = false;
  if (pool.named.empty()) return;
  RollBackNaming(pool.named.front()->ahead->before);
  for (PDir* dir : pool.named) {
    pool.heldNamed -= dir->ahead->named.entryCount;
    dir->ahead.reset();
    dir->state = State::kCounted;
  }
  pool.named.clear();
  // Read again in the walk's order from the start, which passes quickly
  // over what was taken.
  pool.overflowed = true;
  pool.cursor = nullptr;
  pool.cursorRoot = 0;
  pool.work.notify_all();
}

// Hands the naming state to a new naming thread. Main thread only.
void StartNamer(Pool& pool) {
  pool.namerRoots = pool.roots;
  pool.naming = true;
  pool.namerDone = false;
  pool.namedAll = false;
  pool.namerStop = false;
  pool.namer = std::thread(NamerLoop);
  // It names nothing before it has the lock, which the caller holds.
  HandNamingTo(pool.namer.get_id());
}

// The read-ahead directory the walk means by `node`, or null.
PDir* FindDir(Pool& pool, std::uint32_t node, std::uint32_t parent, std::string_view host) {
  if (parent == kNoNode) return node < pool.byNode.size() ? pool.byNode[node] : nullptr;
  const PDir* up = parent < pool.byNode.size() ? pool.byNode[parent] : nullptr;
  if (up == nullptr) return nullptr;
  // Its directories are in listing order: sorted by host name.
  std::uint32_t low = 0, high = up->childCount;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (Child(pool, up, mid)->Name() < host) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low >= up->childCount || Child(pool, up, low)->Name() != host) return nullptr;
  PDir* dir = Child(pool, up, low);
  ByNode(pool, node) = dir;
  return dir;
}

// Stops the naming thread and the workers and joins them. Main thread only.
void JoinAll(Pool& pool, std::unique_lock<std::mutex>& lock) {
  StopNamer(pool, lock);
  pool.stop = true;
  pool.work.notify_all();
  pool.change.notify_all();
  std::vector<std::thread> threads;
  threads.swap(pool.threads);
  lock.unlock();
  for (std::thread& t : threads) t.join();
  lock.lock();
  pool.stop = false;
}

// The drives counted beside the walk whose counts are still going: a
// cleared tree takes their directories with it, so they are counted afresh.
std::vector<ReadAheadDrive> CountsBeside(const Pool& pool) {
  std::vector<ReadAheadDrive> out;
  for (int d = 0; d < 26; ++d) {
    if (pool.counts[d].started && !pool.counts[d].done && !pool.walked[d]) {
      out.push_back(pool.drives[d]);
    }
  }
  return out;
}

void ClearTree(Pool& pool) {
  pool.queued.clear();
  pool.cursor = nullptr;
  pool.cursorRoot = 0;
  pool.roots.clear();
  pool.namerRoots.clear();
  pool.urgent.clear();
  std::vector<PDir*>().swap(pool.byNode);
  pool.dirs.clear();
  pool.nameBlocks.clear();
  pool.nameBlockUsed = 0;
  pool.held = 0;
  pool.heldNamed = 0;
  pool.keptNameBytes = 0;
  pool.keepListings = false;
  pool.overflowed = false;
  pool.namedAll = false;
  pool.found = 0;
  std::fill(std::begin(pool.walked), std::end(pool.walked), false);
  for (DriveCount& count : pool.counts) {
    if (!count.done) count = DriveCount();
  }
}

// Registered with the program's exit routines while workers may run: every
// way out of the program (the backends' own exits included) ends them.
void StopAtExit() {
  Pool& pool = P();
  pool.stopsAtExit = false;
  std::unique_lock<std::mutex> lock(pool.mu);
  JoinAll(pool, lock);
  ClearTree(pool);
}

void PushRoot(Pool& pool, const ReadAheadDrive& drive) {
  pool.drives[drive.drive] = drive;
  PDir& root = pool.dirs.emplace_back();
  root.self = static_cast<std::uint32_t>(pool.dirs.size() - 1);
  root.drive = static_cast<std::uint8_t>(drive.drive);
  ByNode(pool, drive.rootNode) = &root;
  pool.queued.push_back(&root);
  pool.roots.insert(pool.roots.begin(), &root);
  DriveCount& count = pool.counts[drive.drive];
  count = DriveCount();
  count.started = true;
  count.pending = 1;
  // The root occupies clusters of its own.
  struct stat st;
  const std::uint64_t size =
      fstat(drive.rootFd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  count.clusters = std::max<std::uint64_t>(1, (size + drive.clusterBytes - 1) / drive.clusterBytes);
}

// Wakes the workers, or starts them afresh once the last have ended (joining
// those). Main thread only.
void StartWorkers(Pool& pool, std::unique_lock<std::mutex>& lock) {
  if (pool.alive > 0) {
    pool.work.notify_all();
    return;
  }
  std::vector<std::thread> old;
  old.swap(pool.threads);
  lock.unlock();
  for (std::thread& t : old) t.join();
  lock.lock();
  if (!pool.stopsAtExit) {
    AtProgramExit(StopAtExit);
    pool.stopsAtExit = true;
  }
  // Two at least, so that one reads while another waits on the host.
  const unsigned workers = std::max(2u, CrewThreads());
  pool.alive = static_cast<int>(workers);
  for (unsigned i = 0; i < workers; ++i) pool.threads.emplace_back(WorkerLoop);
}

}  // namespace

void StartReadAhead(const std::vector<ReadAheadDrive>& drives, bool keepListings, bool nameAhead,
                    bool directoriesFirst) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  JoinAll(pool, lock);
  const std::vector<ReadAheadDrive> beside = CountsBeside(pool);
  ClearTree(pool);
  pool.keepListings = keepListings && pool.listingsAllowed;
  pool.directoriesFirst = directoriesFirst;
  for (const ReadAheadDrive& drive : drives) pool.walked[drive.drive] = true;
  pool.peak = 0;
  pool.taken = 0;
  pool.namedTaken = 0;
  pool.takenSinceTrim = 0;
  for (const ReadAheadDrive& drive : beside) {
    if (!pool.walked[drive.drive]) PushRoot(pool, drive);
  }
  for (auto it = drives.rbegin(); it != drives.rend(); ++it) PushRoot(pool, *it);
  StartWorkers(pool, lock);
  if (nameAhead && pool.keepListings && pool.namingAllowed) StartNamer(pool);
}

void StartCount(const ReadAheadDrive& drive) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  if (pool.counts[drive.drive].started) return;
  PushRoot(pool, drive);
  StartWorkers(pool, lock);
}

void StopReadAhead() {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  JoinAll(pool, lock);
  const std::vector<ReadAheadDrive> beside = CountsBeside(pool);
  ClearTree(pool);
  // What the workers held lies freed in their own heaps: give it back, so
  // that the passes after the scan do not add to it.
  malloc_trim(0);
  // A drive counted beside the scan goes on being counted.
  for (const ReadAheadDrive& drive : beside) PushRoot(pool, drive);
  if (!beside.empty()) StartWorkers(pool, lock);
}

void ResetReadAhead() {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  JoinAll(pool, lock);
  ClearTree(pool);
  for (DriveCount& count : pool.counts) count = DriveCount();
}

bool ReadAheadRunning() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.keepListings && !pool.threads.empty();
}

bool TakeReadAhead(std::uint32_t node, std::uint32_t parent, std::string_view host, ino_t inode,
                   HostListing& listing) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  if (!pool.keepListings) return false;
  // Whoever takes a listing unnamed names it: nothing may be named ahead.
  StopNamer(pool, lock);
  pool.namedAll = false;
  // The workers may have ended once everything was named; what the walk
  // did not take is to be read again.
  if (pool.alive == 0) StartWorkers(pool, lock);
  PDir* dir = FindDir(pool, node, parent, host);
  if (dir == nullptr) return false;
  Wakes wakes;
  if (dir->state == State::kQueued || dir->state == State::kCounted) {
    pool.urgent.push_front(dir);
    WakeWorkers(pool, 1, wakes);
    Issue(pool, wakes);
  }
  pool.awaited = dir;
  while (dir->state == State::kQueued || dir->state == State::kReading ||
         dir->state == State::kCounted || dir->state == State::kRefilling) {
    if (pool.alive == 0) break;
    pool.change.wait(lock);
  }
  pool.awaited = nullptr;
  if (dir->state != State::kReady) return false;
  // The walk stands in another directory than the one read (it was moved
  // or replaced since): the walk reads its own.
  if (inode != 0 && dir->inode != inode) return false;
  pool.held -= dir->listing->entries.size();
  ++pool.taken;
  listing = std::move(*dir->listing);
  dir->listing.reset();
  dir->state = State::kTaken;
  // Room under the bound again: one more worker refills, if one sleeps and
  // there is still something to read again.
  WakeRefiller(pool, wakes);
  lock.unlock();
  Issue(pool, wakes);
  return true;
}

bool TakeNamed(std::uint32_t node, std::uint32_t parent, std::string_view host, ino_t inode,
               NamedListing& named) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  if (!pool.naming) return false;
  PDir* dir = FindDir(pool, node, parent, host);
  if (dir == nullptr) return false;
  if (pool.namerLeads) {
    // The naming thread may have ended before the walk came: the action
    // after its lead runs all the same.
    if (!pool.namerDone) {
      pool.awaited = dir;  // the naming thread asks for what it needs at once
      pool.namerWake.notify_one();
      pool.change.wait(lock, [&] { return pool.namerDone; });
    }
    if (pool.afterLead) {
      std::function<void()> action = std::move(pool.afterLead);
      pool.afterLead = nullptr;
      lock.unlock();
      action();
      lock.lock();
    }
  }
  for (;;) {
    // The walk takes every listing in the order named: one it passed by
    // was named for nothing, and so was all that followed it.
    if (!pool.named.empty() && pool.named.front() != dir) break;
    if (dir->state == State::kNamed || dir->state == State::kFailed ||
        dir->state == State::kTaken || pool.namerDone)
      break;
    pool.awaited = dir;
    // Past the bound the naming goes on for a walk that waits.
    if (pool.namerWantsRoom) pool.namerWake.notify_one();
    pool.change.wait(lock);
  }
  pool.awaited = nullptr;
  if (pool.named.empty() || pool.named.front() != dir) return false;
  // The walk stands in another directory than the one read.
  if (inode != 0 && dir->inode != inode) return false;
  pool.named.pop_front();
  pool.heldNamed -= dir->ahead->named.entryCount;
  ++pool.taken;
  ++pool.namedTaken;
  pool.takenSinceTrim += dir->ahead->named.entryCount;
  named = std::move(dir->ahead->named);
  dir->ahead.reset();
  dir->state = State::kTaken;
  // The naming thread may wait for room.
  const bool wakeNamer = pool.namerWantsRoom && pool.heldNamed < NamedBound(pool);
  // Once the naming has ended nothing takes the place of the listings the
  // walk has used up: their pages go back to the host as the walk goes, so
  // that the catalogue it builds grows into the room they leave.
  const bool trim = pool.namerDone && pool.takenSinceTrim >= kTrimEvery;
  if (trim) pool.takenSinceTrim = 0;
  lock.unlock();
  if (wakeNamer) pool.namerWake.notify_one();
  if (trim) malloc_trim(0);
  return true;
}

void SettleNaming() {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  StopNamer(pool, lock);
}

void AwaitNamingLead() {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  pool.leadAwaited = true;
  std::size_t named = pool.heldNamed;
  auto namedAt = std::chrono::steady_clock::now();
  while (pool.naming && !pool.namerDone && pool.heldNamed < NamedBound(pool)) {
    const auto now = std::chrono::steady_clock::now();
    if (pool.heldNamed != named) {
      named = pool.heldNamed;
      namedAt = now;
    } else if (pool.namerAwaited != nullptr && now - namedAt >= kLeadStall) {
      // A naming that has waited this long without getting further waits
      // for what is read again only as the walk comes near: the walk begins.
      break;
    }
    pool.change.wait_for(lock, kLeadStall / 5);
  }
  pool.leadAwaited = false;
}

bool NamingAheadRunning() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.naming;
}

bool DriveClusters(int drive, int waitMs, std::uint64_t& clusters, bool& done,
                   std::uint64_t* excluded) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  DriveCount& count = pool.counts[drive];
  if (!count.started) return false;
  auto finished = [&] { return count.done || !count.started || pool.alive == 0; };
  ++pool.countWaiters;
  if (waitMs < 0) {
    pool.change.wait(lock, finished);
  } else if (waitMs > 0) {
    pool.change.wait_for(lock, std::chrono::milliseconds(waitMs), finished);
  }
  --pool.countWaiters;
  clusters = count.clusters;
  done = count.done;
  if (excluded != nullptr) *excluded = count.excluded;
  return count.started;
}

void ForgetClusters(int drive, std::uint64_t clusters) {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  DriveCount& count = pool.counts[drive];
  if (count.done) count.clusters -= std::min(count.clusters, clusters);
}

std::size_t ReadAheadHeldEntries() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.held + pool.heldNamed;
}

std::size_t ReadAheadPeakEntries() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.peak;
}

std::size_t ReadAheadTakenListings() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.taken;
}

void SetReadAheadListings(bool on) {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  pool.listingsAllowed = on;
}

std::size_t NamedAheadTaken() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.namedTaken;
}

void SetNamingAhead(bool on, bool leads, std::function<void()> afterLead) {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  pool.namingAllowed = on;
  pool.namerLeads = leads;
  pool.afterLead = std::move(afterLead);
}

void SetReadAheadBound(std::size_t entries) {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  pool.bound = entries;
}

}  // namespace vdx
