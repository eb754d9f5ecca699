#include "platform/host/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/host/process.h"

namespace vdx {
namespace {

TEST(WorkCrewTest, ThreadsAreAboutTheCoresAndAtMostSixteen) {
  EXPECT_GE(CrewThreads(), 1u);
  EXPECT_LE(CrewThreads(), kMaxCrewThreads);
  // The cores this process may run on (a CPU set or taskset may leave
  // fewer than the machine has).
  const unsigned cores = UsableCores();
  if (cores >= 1 && cores <= kMaxCrewThreads) {
    EXPECT_EQ(CrewThreads(), cores);
  }
}

TEST(WorkCrewTest, RunsEveryItemOnceOnEachBatch) {
  for (unsigned helpers : {0u, 1u, 4u}) {
    WorkCrew crew(helpers);
    ASSERT_LE(crew.Helpers(), helpers);
    ASSERT_EQ(crew.Workers(), crew.Helpers() + 1);
    // Batches of many, of one and of no items, one after the other on one
    // crew, run by the owner and the helpers together.
    for (std::size_t items : {100u, 1u, 0u, 7u, 3u}) {
      std::vector<std::atomic<int>> runs(items);
      std::atomic<bool> workerInRange{true};
      crew.Run(items, [&](std::size_t item, unsigned worker) {
        runs[item].fetch_add(1);
        if (worker >= crew.Workers()) workerInRange = false;
      });
      for (std::size_t item = 0; item < items; ++item) EXPECT_EQ(runs[item].load(), 1) << item;
      EXPECT_TRUE(workerInRange.load());
    }
  }
}

TEST(WorkCrewTest, AStartedBatchRunsOnTheHelpersWhileTheOwnerWaits) {
  for (unsigned helpers : {0u, 3u}) {
    WorkCrew crew(helpers);
    EXPECT_TRUE(crew.Wait(std::chrono::milliseconds(0)));  // nothing started yet
    for (std::size_t items : {50u, 0u, 2u}) {
      std::vector<std::atomic<int>> runs(items);
      std::atomic<bool> onAHelper{true};
      crew.Start(items, [&](std::size_t item, unsigned worker) {
        runs[item].fetch_add(1);
        if (crew.Helpers() > 0 && (worker < 1 || worker > crew.Helpers())) onAHelper = false;
      });
      while (!crew.Wait(std::chrono::milliseconds(20))) {
      }
      for (std::size_t item = 0; item < items; ++item) EXPECT_EQ(runs[item].load(), 1) << item;
      EXPECT_TRUE(onAHelper.load());
    }
  }
}

// Ending the crew while a batch runs: the items being run finish (these
// ones as soon as they see the crew stopping), the rest are skipped, and
// every helper has ended when the destructor returns.
TEST(WorkCrewTest, EndingTheCrewSkipsTheItemsNotBegun) {
  std::atomic<int> ran{0};
  unsigned helpers = 0;
  {
    WorkCrew crew(2);
    helpers = crew.Helpers();
    if (helpers == 0) GTEST_SKIP() << "no thread could be started";
    crew.Start(1000, [&](std::size_t, unsigned) {
      while (!crew.Stopping().load()) std::this_thread::yield();
      ran.fetch_add(1);
    });
    EXPECT_FALSE(crew.Wait(std::chrono::milliseconds(1)));
  }
  EXPECT_LE(ran.load(), static_cast<int>(helpers));
}

}  // namespace
}  // namespace vdx
