#include "detect/gap_sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

// The exchange sort exactly as the program's order is defined: for each gap,
// sweep until no strictly greater pair g apart is left.
void LiteralGapSort(std::vector<RecordRef>& table, SortKey key) {
  const auto greater = [key](RecordRef a, RecordRef b) {
    if (key == SortKey::kSize) return FileAt(a).found.size > FileAt(b).found.size;
    return std::strcmp(FileAt(a).found.name, FileAt(b).found.name) > 0;
  };
  const std::size_t n = table.size();
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (std::size_t i = gap; i < n; ++i) {
        if (greater(table[i - gap], table[i])) {
          std::swap(table[i - gap], table[i]);
          swapped = true;
        }
      }
    }
  }
}

class GapSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    StartTestCatalogue();
  }

  // A catalogue of n files with names and sizes drawn from small sets, so
  // that equal keys are common.
  std::vector<RecordRef> RandomTable(std::mt19937& random, std::size_t n, int distinct) {
    static const char* const kNames[] = {"A",      "A.TXT", "AB.TXT", "AB1.TXT", "B",
                                         "README", "Z~1.X", "_",      "AB",      "A.T"};
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    ResetCatalogue();
    for (std::size_t i = 0; i < n; ++i) {
      AddTestFile(0, kNames[pick(random) % 10], static_cast<std::uint64_t>(pick(random)) * 512);
    }
    BuildFileTable();
    if (n == 0) return {};
    return std::vector<RecordRef>(Catalogue.FileTable, Catalogue.FileTable + n);
  }
};

TEST_F(GapSortTest, SameOrderAsTheExchangeSortOnRandomTables) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> size(0, 300);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = round < 40 ? static_cast<std::size_t>(round) : size(random);
    const int distinct = 1 + round % 10;
    for (SortKey key : {SortKey::kName, SortKey::kSize}) {
      std::vector<RecordRef> table = RandomTable(random, n, distinct);
      std::vector<RecordRef> expected = table;
      LiteralGapSort(expected, key);
      ASSERT_TRUE(GapSort(table.data(), static_cast<std::uint32_t>(n), key,
                          [](std::uint64_t) { return true; }));
      ASSERT_EQ(table, expected) << "n=" << n << " distinct=" << distinct;
    }
  }
}

TEST_F(GapSortTest, SameOrderWhenTheWorkIsSharedAmongThreads) {
  // Tiny thresholds, so that small tables take the paths of long tables:
  // runs of short chains and pieces of long chains shared among threads,
  // several rounds a level; thread counts that do and do not divide the work
  // evenly.
  std::mt19937 random(4242);
  std::uniform_int_distribution<std::size_t> size(0, 400);
  for (unsigned threads : {3u, 4u}) {
    GapSortTuning tuning;
    tuning.threads = threads;
    tuning.parallelTable = 1;
    tuning.partEntries = 4;
    tuning.roundEntries = 64;
    for (int round = 0; round < 20; ++round) {
      const std::size_t n = round < 6 ? static_cast<std::size_t>(round) : size(random);
      const int distinct = 1 + round % 10;
      for (SortKey key : {SortKey::kName, SortKey::kSize}) {
        std::vector<RecordRef> table = RandomTable(random, n, distinct);
        std::vector<RecordRef> expected = table;
        LiteralGapSort(expected, key);
        ASSERT_TRUE(GapSort(
            table.data(), static_cast<std::uint32_t>(n), key, [](std::uint64_t) { return true; },
            tuning));
        ASSERT_EQ(table, expected) << "n=" << n << " threads=" << threads;
      }
    }
  }
}

// The tunings the sort is checked under: one thread; several threads with
// parts and rounds small enough that every way of cutting a level up is
// taken on small tables; and insertion sorts given up at once, so that every
// chain takes the way of chains far from their order.
std::vector<GapSortTuning> CheckedTunings() {
  return {GapSortTuning{},
          GapSortTuning{1, 1, 16384, 1048576, 0},
          GapSortTuning{2, 1, 1, 512, 32},
          GapSortTuning{3, 1, 4, 256, 1},
          GapSortTuning{16, 1, 37, 1000, 32},
          GapSortTuning{16, 1, 37, 1000, 0}};
}

// Tables in orders that occur in real trees and that give the levels their
// different shapes: lengths around powers of two (whose gaps are all even)
// and lengths whose gaps turn odd; keys already in order, in reverse order,
// all equal, or only two of them.
TEST_F(GapSortTest, SameOrderOnOrderedAndRepetitiveTables) {
  enum class Shape { kRandom, kAscending, kDescending, kAllEqual, kTwoKeys, kSawtooth };
  // Every length on one thread; on several threads (every job handed out
  // wakes the threads, which is slow on a loaded machine) half of them.
  const struct {
    std::size_t n;
    bool shared;
  } lengths[] = {{255, false},  {256, true},  {257, true},   {1000, true},  {1023, false},
                 {1024, false}, {1025, true}, {1531, false}, {2047, false}, {3001, true}};
  const Shape shapes[] = {Shape::kRandom,   Shape::kAscending, Shape::kDescending,
                          Shape::kAllEqual, Shape::kTwoKeys,   Shape::kSawtooth};
  std::mt19937 random(99);
  const std::vector<GapSortTuning> tunings = CheckedTunings();
  for (const auto& [n, shared] : lengths) {
    for (Shape shape : shapes) {
      ResetCatalogue();
      std::uniform_int_distribution<std::uint64_t> pick(0, 60);
      for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t value = 0;
        switch (shape) {
          case Shape::kRandom:
            value = pick(random);
            break;
          case Shape::kAscending:
            value = i / 3;
            break;
          case Shape::kDescending:
            value = n - i / 2;
            break;
          case Shape::kAllEqual:
            value = 7;
            break;
          case Shape::kTwoKeys:
            value = pick(random) % 2;
            break;
          case Shape::kSawtooth:
            value = i % 13;
            break;
        }
        const std::string name = "F" + std::to_string(value) + ".DAT";
        AddTestFile(0, name.c_str(), value * 100);
      }
      BuildFileTable();
      const std::vector<RecordRef> original(Catalogue.FileTable, Catalogue.FileTable + n);
      for (SortKey key : {SortKey::kName, SortKey::kSize}) {
        std::vector<RecordRef> expected = original;
        LiteralGapSort(expected, key);
        for (const GapSortTuning& tuning : tunings) {
          if (tuning.threads > 1 && !shared) continue;
          std::vector<RecordRef> table = original;
          ASSERT_TRUE(GapSort(
              table.data(), static_cast<std::uint32_t>(n), key, [](std::uint64_t) { return true; },
              tuning));
          ASSERT_EQ(table, expected)
              << "n=" << n << " shape=" << static_cast<int>(shape) << " threads=" << tuning.threads;
        }
      }
    }
  }
}

TEST_F(GapSortTest, SameOrderAroundTheDefaultThresholds) {
  // Just below and at the table length from which the default tuning shares
  // the work among threads, whose last levels' chains are cut into pieces.
  const GapSortTuning tuning = DefaultGapSortTuning();
  std::mt19937 random(2024);
  for (std::uint32_t n : {tuning.parallelTable - 1, tuning.parallelTable}) {
    std::vector<RecordRef> original = RandomTable(random, n, 10);
    for (SortKey key : {SortKey::kName, SortKey::kSize}) {
      std::vector<RecordRef> expected = original;
      LiteralGapSort(expected, key);
      std::vector<RecordRef> table = original;
      ASSERT_TRUE(GapSort(table.data(), n, key, [](std::uint64_t) { return true; }));
      ASSERT_EQ(table, expected) << "n=" << n;
    }
  }
}

TEST_F(GapSortTest, AlternatingSizesOfAPowerOfTwo) {
  // Odd and even positions meet only at the last gap: the case that makes the
  // exchange sort quadratic.
  ResetCatalogue();
  const std::size_t n = 1024;
  for (std::size_t i = 0; i < n; ++i) AddTestFile(0, "F", i % 2 ? 1 : 100000 + i % 7);
  BuildFileTable();
  std::vector<RecordRef> table(Catalogue.FileTable, Catalogue.FileTable + n);
  std::vector<RecordRef> expected = table;
  LiteralGapSort(expected, SortKey::kSize);
  GapSort(table.data(), n, SortKey::kSize, [](std::uint64_t) { return true; });
  EXPECT_EQ(table, expected);
  // The same with long chains sorted on several threads.
  GapSortTuning tuning;
  tuning.threads = 4;
  tuning.parallelTable = 1;
  tuning.partEntries = 32;
  tuning.roundEntries = 64;
  std::vector<RecordRef> shared(Catalogue.FileTable, Catalogue.FileTable + n);
  GapSort(
      shared.data(), n, SortKey::kSize, [](std::uint64_t) { return true; }, tuning);
  EXPECT_EQ(shared, expected);
}

// The ranks a sort leaves: for each sorted position, the number of keys of
// the table strictly less than its key, under every way of sharing the work;
// none from a stopped sort.
TEST_F(GapSortTest, LeavesTheRankOfEveryKey) {
  std::mt19937 random(99);
  const auto less = [](SortKey key, RecordRef a, RecordRef b) {
    if (key == SortKey::kSize) return FileAt(a).found.size < FileAt(b).found.size;
    return std::strcmp(FileAt(a).found.name, FileAt(b).found.name) < 0;
  };
  for (const GapSortTuning& tuning : CheckedTunings()) {
    for (std::size_t n : {0u, 1u, 2u, 7u, 64u, 301u}) {
      for (SortKey key : {SortKey::kName, SortKey::kSize}) {
        std::vector<RecordRef> table = RandomTable(random, n, 1 + static_cast<int>(n % 10));
        std::uint32_t* ranks = reinterpret_cast<std::uint32_t*>(1);
        ASSERT_TRUE(GapSort(
            table.data(), static_cast<std::uint32_t>(n), key, [](std::uint64_t) { return true; },
            tuning, &ranks));
        if (n == 0) {
          EXPECT_EQ(ranks, nullptr);
          continue;
        }
        ASSERT_NE(ranks, nullptr);
        for (std::size_t i = 0; i < n; ++i) {
          std::uint32_t smaller = 0;
          for (RecordRef other : table) smaller += less(key, other, table[i]) ? 1 : 0;
          ASSERT_EQ(ranks[i], smaller) << "n=" << n << " i=" << i;
        }
        MemFree(ranks);
      }
    }
  }
  std::vector<RecordRef> table = RandomTable(random, 200, 10);
  std::uint32_t* ranks = reinterpret_cast<std::uint32_t*>(1);
  EXPECT_FALSE(GapSort(
      table.data(), 200, SortKey::kName, [](std::uint64_t) { return false; },
      DefaultGapSortTuning(), &ranks));
  EXPECT_EQ(ranks, nullptr);
}

TEST_F(GapSortTest, ReportsTheEstimateAndStopsWhenAsked) {
  std::mt19937 random(7);
  std::vector<RecordRef> table = RandomTable(random, 200, 10);
  const std::uint64_t total = GapSortEstimate(200);
  EXPECT_EQ(total, 100ull * 100 + 150ull * 150 + 175ull * 175 + 188ull * 188 + 194ull * 194 +
                       197ull * 197 + 199ull * 199);
  std::uint64_t last = 0;
  int calls = 0;
  EXPECT_FALSE(GapSort(table.data(), 200, SortKey::kName, [&](std::uint64_t done) {
    EXPECT_GE(done, last);
    last = done;
    return ++calls < 3;
  }));
  EXPECT_EQ(calls, 3);
  // What was stopped is still a permutation of the table.
  std::vector<RecordRef> sorted = table;
  std::sort(sorted.begin(), sorted.end());
  std::vector<RecordRef> original(Catalogue.FileTable, Catalogue.FileTable + 200);
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original);
}

TEST_F(GapSortTest, ThreadedSortStopsBetweenBatchesWhenAsked) {
  std::mt19937 random(8);
  std::vector<RecordRef> table = RandomTable(random, 300, 10);
  GapSortTuning tuning;
  tuning.threads = 4;
  tuning.parallelTable = 1;
  tuning.partEntries = 4;
  tuning.roundEntries = 64;
  std::uint64_t last = 0;
  int calls = 0;
  EXPECT_FALSE(GapSort(
      table.data(), 300, SortKey::kSize,
      [&](std::uint64_t done) {
        EXPECT_GE(done, last);
        last = done;
        return ++calls < 2;
      },
      tuning));
  EXPECT_EQ(calls, 2);
  std::vector<RecordRef> sorted = table;
  std::sort(sorted.begin(), sorted.end());
  std::vector<RecordRef> original(Catalogue.FileTable, Catalogue.FileTable + 300);
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original);
}

}  // namespace
}  // namespace vdx
