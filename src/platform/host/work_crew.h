// The crews of threads that do the program's parallel work (the content
// pass's reads, the sort's steps), and the one rule for how many threads a
// crew gets.
#ifndef VDX_PLATFORM_HOST_WORK_CREW_H_
#define VDX_PLATFORM_HOST_WORK_CREW_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vdx {

// No crew has more threads than this: past it, more threads only contend
// for the disk and the memory bus.
inline constexpr unsigned kMaxCrewThreads = 16;

// The threads a crew should have on this host: one per core the process may
// run on (as taskset leaves it), at least
// 1 and at most kMaxCrewThreads.
unsigned CrewThreads();

// A fixed crew of helper threads, kept for the life of the object, that runs
// one batch of numbered items at a time: starting threads once, not once per
// batch, keeps many short batches cheap. The crew belongs to one thread (the
// owner, which made it): only the owner calls its functions, and the owner
// ends it before the work it was made for ends, so that no helper outlives
// it.
class WorkCrew {
 public:
  // Calls job(item, worker) for one item; `worker` tells which thread runs
  // it (0 the owner, 1 ... Helpers() the helpers), so that each thread can
  // use scratch room of its own.
  using Job = std::function<void(std::size_t item, unsigned worker)>;

  // Up to `helpers` helper threads; helpers that cannot be started leave
  // their share to the others. Each helper calls `onStart` (when given)
  // once, on its own thread, before its first item.
  explicit WorkCrew(unsigned helpers, std::function<void()> onStart = nullptr);
  // Skips the items of the running batch not yet begun, waits for those
  // being run, and ends every helper.
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  unsigned Helpers() const { return static_cast<unsigned>(helpers_.size()); }
  // Threads that take items in Run: the helpers and the owner.
  unsigned Workers() const { return Helpers() + 1; }

  // Calls job on every item in [0, count), the items shared among the
  // helpers and the owner as they become free; returns when every item is
  // done. No batch may be running.
  void Run(std::size_t count, const Job& job);

  // Starts a batch of job on [0, count) on the helpers alone and returns at
  // once, so that the owner can watch the keyboard meanwhile; Wait tells
  // when it has ended. With no helper, the items run here before Start
  // returns. No batch may be running.
  void Start(std::size_t count, Job job);
  // Waits at most `timeout` for the batch Start began; true when it has
  // ended (or none runs).
  bool Wait(std::chrono::milliseconds timeout);

  // From now on, items not yet begun are skipped; for a job that watches it,
  // true once the crew is being ended. Any thread may read it.
  const std::atomic<bool>& Stopping() const { return stopping_; }

 private:
  struct Batch {
    Job owned;                         // the job of Start; Run's stays the caller's
    const Job* job = nullptr;          // set before the batch is published
    std::size_t count = 0;             // set before the batch is published
    std::atomic<std::size_t> next{0};  // the next item to take
    std::size_t done = 0;              // items run or skipped; guarded by mutex_
  };

  // Runs items of `batch` until none is left; returns how many it took.
  // Any thread of the crew, without mutex_.
  std::size_t TakeItems(Batch& batch, unsigned worker);
  // Counts `taken` items of `batch` as done. Requires mutex_.
  void Finish(Batch& batch, std::size_t taken);
  // A helper's loop: each batch published, until the crew ends.
  void Serve(unsigned worker);

  std::vector<std::thread> helpers_;  // made by the constructor, joined by the destructor
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  // Guarded by mutex_:
  std::shared_ptr<Batch> batch_;      // the batch last published, or null
  bool quit_ = false;                 // the helpers are to end
  std::condition_variable wake_;      // helpers wait for a batch or quit_
  std::condition_variable finished_;  // the owner waits for a batch's end
};

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_WORK_CREW_H_
