/*
 * Shares the numbered items of a batch among threads through an atomic counter, so no item is
 * handed out twice. To share a batch, Run and Start publish it under mutex_ and wake the helpers,
 * which loop in Serve. TakeItems runs items without the lock, Finish adds up the counts under it,
 * and Run and Wait sleep until done reaches count.
 */
#include "platform/host/work_crew.h"

#include <algorithm>
#include <system_error>

#include "platform/host/process.h"

namespace vdx {

unsigned CrewThreads() { return std::clamp(UsableCores(), 1u, kMaxCrewThreads); }

WorkCrew::WorkCrew(unsigned helpers, std::function<void()> onStart) {
  helpers_.reserve(helpers);
  for (unsigned worker = 1; worker <= helpers; ++worker) {
    try {
      helpers_.emplace_back([this, worker, onStart] {
        if (onStart) onStart();
        Serve(worker);
      });
    } catch (const std::system_error&) {
      // Ending at the first failure keeps the worker numbers 1 to Helpers() free of gaps.
      break;
    }
  }
}

WorkCrew::~WorkCrew() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so a helper between its check and its sleep cannot miss the wake-up.
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

std::size_t WorkCrew::TakeItems(Batch& batch, unsigned worker) {
  std::size_t taken = 0;
  // With count 3 and two threads, the counter gives out 0, 1 and 2; the draws of 3 and 4 end the
  // loops.
  for (std::size_t item = batch.next.fetch_add(1, std::memory_order_relaxed); item < batch.count;
       item = batch.next.fetch_add(1, std::memory_order_relaxed)) {
    // A skipped item still counts as taken, so done reaches count while stopping too.
    if (!stopping_.load(std::memory_order_relaxed)) (*batch.job)(item, worker);
    ++taken;
  }
  return taken;
}

void WorkCrew::Finish(Batch& batch, std::size_t taken) {
  if (taken == 0) return;
  batch.done += taken;
  if (batch.done == batch.count) finished_.notify_all();
}

void WorkCrew::Run(std::size_t count, const Job& job) {
  if (helpers_.empty() || count < 2) {
    for (std::size_t item = 0; item < count; ++item) job(item, 0);
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->job = &job;
  batch->count = count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch_ = batch;
  }
  wake_.notify_all();
  const std::size_t taken = TakeItems(*batch, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  Finish(*batch, taken);
  // Once every item is done no helper calls the job again: a late one finds
  // the items all taken.
  finished_.wait(lock, [&] { return batch->done == batch->count; });
}

void WorkCrew::Start(std::size_t count, Job job) {
  auto batch = std::make_shared<Batch>();
  batch->owned = std::move(job);
  batch->job = &batch->owned;
  batch->count = count;
  // Nothing is published here, so batch_ stays null and Wait returns true.
  if (helpers_.empty()) {
    for (std::size_t item = 0; item < count; ++item) batch->owned(item, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch_ = std::move(batch);
  }
  wake_.notify_all();
}

bool WorkCrew::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (batch_ == nullptr) return true;
  return finished_.wait_for(lock, timeout, [this] { return batch_->done == batch_->count; });
}

void WorkCrew::Serve(unsigned worker) {
  // Held, so that a new batch never has the address of one already served.
  std::shared_ptr<Batch> last;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A finished batch stays in batch_; comparing with last keeps a helper from serving it again.
    wake_.wait(lock, [&] { return quit_ || (batch_ != nullptr && batch_ != last); });
    if (quit_) return;
    std::shared_ptr<Batch> batch = batch_;
    lock.unlock();
    const std::size_t taken = TakeItems(*batch, worker);
    lock.lock();
    Finish(*batch, taken);
    last = std::move(batch);
  }
}

}  // namespace vdx
