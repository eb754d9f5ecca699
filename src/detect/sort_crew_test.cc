#include "detect/sort_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vdx {
namespace {

TEST(SortCrewTest, RunsEveryPartOnceOnEachJob) {
  for (unsigned threads : {1u, 2u, 5u}) {
    SortCrew crew(threads);
    ASSERT_GE(crew.Workers(), 1u);
    ASSERT_LE(crew.Workers(), threads);
    // Jobs of many, of one and of no parts, one after the other on one crew.
    for (unsigned parts : {100u, 1u, 0u, 7u, 3u}) {
      std::vector<std::atomic<int>> runs(parts);
      std::atomic<bool> workerInRange{true};
      crew.Run(parts, [&](unsigned part, unsigned worker) {
        runs[part].fetch_add(1);
        if (worker >= crew.Workers()) workerInRange = false;
      });
      for (unsigned part = 0; part < parts; ++part) EXPECT_EQ(runs[part].load(), 1) << part;
      EXPECT_TRUE(workerInRange.load());
    }
  }
}

}  // namespace
}  // namespace vdx
