#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/scan/dir_cache.h"
#include "platform/scan/dir_workers.h"
#include "platform/scan/dir_workers_internal.h"

// The read-ahead's naming thread: it gives the short names of the listings
// the workers read, in the walk's order and ahead of it, and hands them to
// the walk (TakeNamed). The workers and the tree they read are in
// dir_workers.cc.

namespace vdx {

using namespace read_ahead;

namespace {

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

}  // namespace

void read_ahead::WakeRefiller(Pool& pool, Wakes& wakes) {
  if (pool.overflowed && pool.held < Bound(pool) && pool.refilling < MaxRefillers(pool) &&
      (pool.cursor != nullptr || pool.cursorRoot < pool.roots.size())) {
    WakeWorkers(pool, 1, wakes);
  }
}

void read_ahead::StopNamer(Pool& pool, std::unique_lock<std::mutex>& lock) {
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

void read_ahead::StartNamer(Pool& pool) {
  pool.namerRoots = pool.roots;
  pool.naming = true;
  pool.namerDone = false;
  pool.namedAll = false;
  pool.namerStop = false;
  pool.namer = std::thread(NamerLoop);
  // It names nothing before it has the lock, which the caller holds.
  HandNamingTo(pool.namer.get_id());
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

}  // namespace vdx
