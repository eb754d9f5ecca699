/*
 * Runs the real tick thread against the wall clock: handlers that bump atomic counters are
 * installed through RunRealTicks, and the main thread polls those counters to see ticks arrive,
 * stop and change hands. Both tests leave the thread stopped, because it belongs to the whole
 * process and would tick on into the next one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/backend.h"

namespace vdx {
namespace {

std::atomic<int> g_ticks{0};
void CountTick() { g_ticks.fetch_add(1); }
std::atomic<int> g_otherTicks{0};
void CountOtherTick() { g_otherTicks.fetch_add(1); }

// Waits (generously) until `counter` reaches `n`; false if it never does.
bool WaitFor(const std::atomic<int>& counter, int n) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (counter.load() < n) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(RealTicksTest, CallTheHandlerUntilStopped) {
  g_ticks = 0;
  RunRealTicks(CountTick);
  EXPECT_TRUE(WaitFor(g_ticks, 3));
  RunRealTicks(nullptr);  // returns once the thread has ended
  const int stopped = g_ticks.load();
  // More than two periods of about 55 ms, so a running thread would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(g_ticks.load(), stopped);
}

TEST(RealTicksTest, AnotherHandlerTakesOverAndTicksRestart) {
  g_ticks = 0;
  g_otherTicks = 0;
  RunRealTicks(CountTick);
  EXPECT_TRUE(WaitFor(g_ticks, 1));
  RunRealTicks(CountOtherTick);
  // Read after the switch, when the thread may still be about to call CountTick.
  const int first = g_ticks.load();
  EXPECT_TRUE(WaitFor(g_otherTicks, 2));
  EXPECT_LE(g_ticks.load(), first + 1) << "at most a tick already under way";
  RunRealTicks(nullptr);
  RunRealTicks(nullptr);  // stopping twice is harmless

  g_ticks = 0;
  RunRealTicks(CountTick);
  EXPECT_TRUE(WaitFor(g_ticks, 2));
  RunRealTicks(nullptr);
}

}  // namespace
}  // namespace vdx
