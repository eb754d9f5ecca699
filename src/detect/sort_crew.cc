/*
 * Shares a job's parts among the calling thread and sleeping helpers. Run publishes the job under
 * the mutex and wakes the helpers; each participant then draws part numbers from one atomic
 * counter until they run out, and Run waits for the called helpers to finish. Calls to Run must
 * not overlap, since there is one job slot.
 */
#include "detect/sort_crew.h"

#include <algorithm>
#include <system_error>

namespace vdx {

SortCrew::SortCrew(unsigned threads) {
  if (threads > 1) helpers_.reserve(threads - 1);
  for (unsigned worker = 1; worker < threads; ++worker) {
    try {
      helpers_.emplace_back([this, worker] { Serve(worker); });
    } catch (const std::system_error&) {
      // Stopping at the first failure keeps the worker numbers below Workers() without gaps.
      break;
    }
  }
}

SortCrew::~SortCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void SortCrew::Run(unsigned parts, const Job& job) {
  if (helpers_.empty() || parts < 2) {
    for (unsigned part = 0; part < parts; ++part) job(part, 0);
    return;
  }
  // Only as many helpers as there are parts beyond this thread's first
  // are called; all are woken, and those not called go back to sleep.
  const unsigned called = std::min(static_cast<unsigned>(helpers_.size()), parts - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    parts_ = parts;
    nextPart_.store(0, std::memory_order_relaxed);
    busy_ = called;
    calls_ = called;
    ++generation_;
  }
  wake_.notify_all();
  TakeParts(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // The job belongs to the caller, so Run may not return while a called helper could still use it.
  finished_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void SortCrew::TakeParts(unsigned worker) {
  for (unsigned part = nextPart_.fetch_add(1, std::memory_order_relaxed); part < parts_;
       part = nextPart_.fetch_add(1, std::memory_order_relaxed)) {
    (*job_)(part, worker);
  }
}

void SortCrew::Serve(unsigned worker) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The generation check keeps a fast helper from answering the same job twice.
    wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && calls_ > 0); });
    if (stopping_) return;
    seen = generation_;
    --calls_;
    lock.unlock();
    TakeParts(worker);
    lock.lock();
    if (--busy_ == 0) finished_.notify_one();
  }
}

}  // namespace vdx
