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
#include "platform/scan/dir_workers_internal.h"

namespace vdx {

using namespace read_ahead;

namespace {

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Descriptors held for reads again, past which they open from the drive's
// root (half of them at most kept by directories for themselves): at most
// an eighth of the process's limit, so that the walk and the content pass
// always have theirs.
constexpr int kMaxHeldFds = 1024;

int HeldFdLimit() {
  static const int limit = [] {
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kMaxHeldFds;
    return static_cast<int>(std::min<rlim_t>(kMaxHeldFds, lim.rlim_cur / 8));
  }();
  return limit;
}

// Directories this deep or less are read again by their path from the root.
constexpr std::uint32_t kShallowDepth = 32;

// First reads a worker makes between two holds of the lock when nobody
// waits for them: each hold of the lock that others wait for costs them a
// wake-up, which costs microseconds. (Reads again are wanted one by one, in
// the walk's order, as soon as each is read.)
constexpr std::size_t kBatch = 8;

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

}  // namespace

// A large directory read again by its names: they are cut into parts, and
// the worker that reads it and any worker free meanwhile each take the next
// part and look at its entries into a listing of the part's own. A
// directory of many thousand files (a manual section, a mail folder) is
// then looked at by several at once, instead of keeping the walk, which
// comes to it, waiting on one worker.
struct read_ahead::SharedLook {
  int fd = -1;
  const DriveMount* mount = nullptr;
  std::uint64_t clusterBytes = 0;
  std::vector<std::string_view> parts;
  std::vector<HostListing> listings;  // one for each part
  std::unique_ptr<bool[]> ok;         // one for each part
  // Under pool.mu: the next part to take, and the parts looked at.
  std::size_t next = 0;
  std::size_t done = 0;
  std::condition_variable finished;  // the reader waits for the last part
};

namespace {

// The next part of `look` for the calling worker, false when all are taken;
// a look goes from the pool's list with its last part. Requires pool.mu.
bool TakePart(Pool& pool, SharedLook& look, std::size_t& part) {
  if (look.next == look.parts.size()) return false;
  part = look.next++;
  if (look.next == look.parts.size()) {
    pool.shared.erase(std::find(pool.shared.begin(), pool.shared.end(), &look));
  }
  return true;
}

// Looks at the entries of one part. Runs without pool.mu: only this worker
// touches the part's listing until it counts the part done.
void LookAtPart(SharedLook& look, std::size_t part) {
  HostListing& listing = look.listings[part];
  listing.clusterBytes = look.clusterBytes;
  look.ok[part] = ReadHostEntries(look.fd, *look.mount, look.parts[part], listing);
}

// A worker free to help takes a part of the first directory shared, looks
// at it and counts it done; false when none is shared. Requires pool.mu,
// held through `lock`.
bool HelpWithLook(Pool& pool, std::unique_lock<std::mutex>& lock, Wakes& wakes) {
  if (pool.shared.empty()) return false;
  SharedLook& look = *pool.shared.front();
  std::size_t part = 0;
  TakePart(pool, look, part);
  lock.unlock();
  Issue(pool, wakes);
  LookAtPart(look, part);
  lock.lock();
  // Still under the lock: the reader, which waits for it, cannot end the
  // look before this worker has let the lock go.
  if (++look.done == look.parts.size()) look.finished.notify_one();
  return true;
}

// Reads the entries `names` of `fd` as ReadHostEntries does; more than a
// part of them are shared with the free workers, and the parts' listings
// merged. Runs without pool.mu.
bool ReadEntriesShared(Pool& pool, int fd, const ReadAheadDrive& drive, std::string_view names,
                       HostListing& listing) {
  const std::size_t partSize = pool.lookPart.load(std::memory_order_relaxed);
  // The bytes of the first `partSize` names of `rest`.
  const auto partEnd = [partSize](std::string_view rest) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < partSize && end < rest.size(); ++n) {
      const std::size_t nul = rest.find('\0', end);
      end = nul == std::string_view::npos ? rest.size() : nul + 1;
    }
    return end;
  };
  // Most directories fit in one part: they are read as before.
  if (partEnd(names) == names.size()) return ReadHostEntries(fd, drive.mount, names, listing);
  SharedLook look;
  for (std::string_view rest = names; !rest.empty();) {
    const std::size_t end = partEnd(rest);
    look.parts.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  look.fd = fd;
  look.mount = &drive.mount;
  look.clusterBytes = listing.clusterBytes;
  look.listings.resize(look.parts.size());
  look.ok = std::make_unique<bool[]>(look.parts.size());
  Wakes wakes;
  std::unique_lock<std::mutex> lock(pool.mu);
  pool.shared.push_back(&look);
  ++pool.looksShared;
  WakeWorkers(pool, look.parts.size() - 1, wakes);
  std::size_t part = 0;
  while (TakePart(pool, look, part)) {
    lock.unlock();
    Issue(pool, wakes);
    LookAtPart(look, part);
    lock.lock();
    ++look.done;
  }
  look.finished.wait(lock, [&look] { return look.done == look.parts.size(); });
  lock.unlock();
  MergeHostListings(look.listings, listing);
  return std::all_of(look.ok.get(), look.ok.get() + look.parts.size(), [](bool ok) { return ok; });
}

// Opens and lists the directory of `job`. Runs without pool.mu: it reads
// only what never changes once made (the drives, the tree's names and
// parents, the parent's first time), apart from sharing a large read again.
ReadResult ReadJobDirectory(Pool& pool, ReadJob& job) {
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
    result.ok =
        ReadHostDirectories(fd, drive.mount, listing, result.entries, &names, pool.leaveFiles);
    if (result.ok && !names.empty()) result.names = KeepEntryNames(names, mtimeNs);
  } else if (job.names != nullptr && result.inode == job.inode && mtimeNs == job.names->mtimeNs) {
    // Unchanged since its first read: its entries are the names read then.
    result.ok = ReadEntriesShared(pool, fd, drive, job.names->Names(), listing);
  } else {
    // A drive only counted keeps its files' clusters.
    result.ok =
        ReadHostListing(fd, drive.mount, listing, pool.leaveFiles && pool.walked[dir->drive]);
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
    // A directory shared comes first: the walk is about to need it.
    if (HelpWithLook(pool, lock, wakes)) continue;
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

PDir* read_ahead::FindDir(Pool& pool, std::uint32_t node, std::uint32_t parent,
                          std::string_view host) {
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

void StartReadAhead(const std::vector<ReadAheadDrive>& drives, bool keepListings, bool nameAhead,
                    bool directoriesFirst, bool leaveFiles) {
  Pool& pool = P();
  std::unique_lock<std::mutex> lock(pool.mu);
  JoinAll(pool, lock);
  const std::vector<ReadAheadDrive> beside = CountsBeside(pool);
  ClearTree(pool);
  pool.keepListings = keepListings && pool.listingsAllowed;
  pool.directoriesFirst = directoriesFirst;
  pool.leaveFiles = leaveFiles && pool.keepListings;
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

void SetLookPart(std::size_t entries) {
  Pool& pool = P();
  pool.lookPart.store(entries == 0 ? kLookPart : entries, std::memory_order_relaxed);
}

std::size_t SharedLooks() {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.looksShared;
}

void SetReadAheadBound(std::size_t entries) {
  Pool& pool = P();
  std::lock_guard<std::mutex> lock(pool.mu);
  pool.bound = entries;
}

}  // namespace vdx
