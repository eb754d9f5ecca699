// The real timer tick of the terminal and headless backends: one background
// thread calls the installed handler 18.2 times a second.
//
// Each tick is due at start + n / 18.2 s on the steady clock, so a late tick
// (a busy machine, a suspended process) never shifts the ones after it; ticks
// missed while the process was stopped are not made up in a burst: the count
// restarts from the clock's present.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/host/backend.h"

namespace vdx {
namespace {

using Clock = std::chrono::steady_clock;

// 1 / 18.2 s, in the clock's own unit so that deadlines add up exactly.
constexpr auto kTickPeriod =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / 182.0));
// Further behind than this and the schedule starts afresh.
constexpr int kMaxLateTicks = 18;

struct TickThread {
  std::mutex mutex;
  std::condition_variable wake;  // the tick thread sleeps on it until the next tick
  std::thread thread;            // started and joined by RunRealTicks's caller alone
  bool stop = false;             // guarded by mutex
  bool stopsAtExit = false;      // StopTicks is registered to run at exit
  // Read by the thread at every tick, so a new handler takes over without a
  // restart.
  std::atomic<TickHandlerFn> handler{nullptr};
};

TickThread& Ticks() {
  static TickThread* ticks = new TickThread;  // outlives every exit path
  return *ticks;
}

void TickLoop() {
  TickThread& ticks = Ticks();
  Clock::time_point start = Clock::now();
  std::int64_t n = 0;
  std::unique_lock<std::mutex> lock(ticks.mutex);
  for (;;) {
    ++n;
    const Clock::time_point due = start + n * kTickPeriod;
    if (ticks.wake.wait_until(lock, due, [&] { return ticks.stop; })) return;
    if (Clock::now() - due > kMaxLateTicks * kTickPeriod) {
      start = Clock::now();
      n = 0;
    }
    TickHandlerFn handler = ticks.handler.load();
    if (handler == nullptr) continue;
    // The handler runs unlocked: it may take as long as it likes, and a
    // RunRealTicks(nullptr) from the main thread must not wait for the lock.
    lock.unlock();
    handler();
    lock.lock();
  }
}

void StopTicks() {
  TickThread& ticks = Ticks();
  {
    std::lock_guard<std::mutex> lock(ticks.mutex);
    if (!ticks.thread.joinable()) return;
    if (ticks.thread.get_id() == std::this_thread::get_id()) {
      // A handler that removes itself: the thread idles until stopped.
      ticks.handler.store(nullptr);
      return;
    }
    ticks.stop = true;
  }
  ticks.wake.notify_all();
  ticks.thread.join();
  ticks.stop = false;
  ticks.handler.store(nullptr);
}

}  // namespace

void RunRealTicks(TickHandlerFn handler) {
  TickThread& ticks = Ticks();
  if (handler == nullptr) {
    StopTicks();
    return;
  }
  ticks.handler.store(handler);
  if (ticks.thread.joinable()) return;
  if (!ticks.stopsAtExit) {
    // A process must not end with the thread still calling into it.
    std::atexit(StopTicks);
    ticks.stopsAtExit = true;
  }
  ticks.thread = std::thread(TickLoop);
}

}  // namespace vdx
