#include "detect/gap_sort.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "detect/sort_crew.h"
#include "platform/platform.h"

namespace vdx {

namespace {

// Keeps the meter's total below 2^32 / 100, as the exchange sort's scaling does.
constexpr std::uint64_t kScaleDivisor = 42949672;
// Threads a sort uses at most.
constexpr unsigned kMaxSortThreads = 16;
// Runs merged by looking at every run's next entry; more go through a heap.
constexpr std::uint32_t kScannedRuns = 16;

// A name as a big-endian key: names are at most 12 bytes, so comparing the
// two words compares the NUL-padded names byte by byte, which is the order of
// strcmp. 16 bytes with the position.
struct NameKey {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t position;
};

std::uint64_t BigEndianWord(const unsigned char* bytes, int count) {
  std::uint64_t word = 0;
  for (int i = 0; i < count; ++i) word = (word << 8) | bytes[i];
  return word;
}

NameKey KeyOfName(const char* name, std::uint32_t position) {
  unsigned char padded[12] = {};
  std::memcpy(padded, name, strnlen(name, 12));
  return {BigEndianWord(padded, 8), static_cast<std::uint32_t>(BigEndianWord(padded + 8, 4)),
          position};
}

// The keys of the table's entries, each knowing its position in the table.
struct SizeKey {
  std::uint64_t size;
  std::uint32_t position;
};

// Fills `ranks` (by table position) with a rank for every key that compares
// as the keys do: the number of keys strictly less than it. The keys are
// sorted in one piece per worker; then every worker ranks its own piece,
// counting the smaller keys of the other pieces with one pointer into each,
// which only moves forward.
template <class Key, class Less>
void RankSortedPieces(Key* keys, std::size_t n, SortCrew& crew, Less less, std::uint32_t* ranks) {
  const unsigned pieces = crew.Workers();
  std::vector<std::size_t> bounds(pieces + 1);
  for (unsigned i = 0; i <= pieces; ++i) bounds[i] = n * i / pieces;
  crew.Run(pieces, [&](unsigned piece, unsigned) {
    std::sort(keys + bounds[piece], keys + bounds[piece + 1], less);
  });
  crew.Run(pieces, [&](unsigned piece, unsigned) {
    std::vector<std::size_t> next(bounds.begin(), bounds.end() - 1);
    std::size_t smallerElsewhere = 0;
    std::size_t runStart = bounds[piece];  // the first key of the run of equal keys
    for (std::size_t i = bounds[piece]; i < bounds[piece + 1]; ++i) {
      const Key& key = keys[i];
      if (i == bounds[piece] || less(keys[i - 1], key)) {
        runStart = i;
        for (unsigned other = 0; other < pieces; ++other) {
          if (other == piece) continue;
          const std::size_t begin = next[other];
          std::size_t& p = next[other];
          while (p < bounds[other + 1] && less(keys[p], key)) ++p;
          smallerElsewhere += p - begin;
        }
      }
      ranks[key.position] = static_cast<std::uint32_t>(smallerElsewhere + runStart - bounds[piece]);
    }
  });
}

// Calls visit(i) for every i of [0, n) in the part'th of `parts` slices.
template <class Visit>
void EachInSlice(std::uint32_t n, unsigned part, unsigned parts, const Visit& visit) {
  const auto end = static_cast<std::uint32_t>(std::uint64_t{n} * (part + 1) / parts);
  for (auto i = static_cast<std::uint32_t>(std::uint64_t{n} * part / parts); i < end; ++i) visit(i);
}

// A table of n entries left uninitialised: the threads that fill it first
// touch its pages, side by side.
template <class T>
std::unique_ptr<T[]> RawTable(std::uint32_t n) {
  return std::make_unique_for_overwrite<T[]>(n);
}

// Ranks of the records' keys; the chains are then sorted on 32-bit ranks.
// The keys are freed on return, before the sort's own tables are made.
std::unique_ptr<std::uint32_t[]> RankKeys(const std::uint32_t* table, std::uint32_t n, SortKey key,
                                          SortCrew& crew) {
  std::unique_ptr<std::uint32_t[]> ranks = RawTable<std::uint32_t>(n);
  const unsigned parts = crew.Workers();
  if (key == SortKey::kName) {
    const std::unique_ptr<NameKey[]> keys = RawTable<NameKey>(n);
    crew.Run(parts, [&](unsigned part, unsigned) {
      EachInSlice(n, part, parts,
                  [&](std::uint32_t i) { keys[i] = KeyOfName(FileAt(table[i]).found.name, i); });
    });
    RankSortedPieces(
        keys.get(), n, crew,
        [](const NameKey& a, const NameKey& b) {
          return a.high != b.high ? a.high < b.high : a.low < b.low;
        },
        ranks.get());
  } else {
    const std::unique_ptr<SizeKey[]> keys = RawTable<SizeKey>(n);
    crew.Run(parts, [&](unsigned part, unsigned) {
      EachInSlice(n, part, parts, [&](std::uint32_t i) {
        const std::uint64_t size = FileAt(table[i]).found.size;  // packed: copy, never bind
        keys[i] = {size, i};
      });
    });
    RankSortedPieces(
        keys.get(), n, crew, [](const SizeKey& a, const SizeKey& b) { return a.size < b.size; },
        ranks.get());
  }
  return ranks;
}

// Entries are (rank << 32) | table entry; only the rank is compared, so the
// stable sorts keep equal ranks in the order they stand.
using Entry = std::uint64_t;
inline std::uint32_t RankOf(Entry entry) { return static_cast<std::uint32_t>(entry >> 32); }
inline bool ByRank(Entry a, Entry b) { return RankOf(a) < RankOf(b); }

// One level of the sort: every chain of entries `gap` apart is read from
// `in` and written, stably sorted, to the same positions of `out`. With
// `runs` > 0 every chain, taken every runs'th entry, falls into that many
// sorted runs (run t holds the chain's entries t, t + runs, t + 2 runs, ...);
// with 0 nothing is known of its order.
struct Level {
  const Entry* in;
  Entry* out;
  std::uint32_t n;
  std::uint32_t gap;
  std::uint32_t runs;

  std::uint32_t Length(std::uint32_t chain) const {
    return static_cast<std::uint32_t>((std::uint64_t{n} - chain + gap - 1) / gap);
  }
  std::size_t At(std::uint32_t chain, std::uint32_t index) const {
    return chain + std::size_t{gap} * index;
  }
};

// Sorts one chain where it is nearly in order, as the chains of the later
// levels mostly are: an insertion sort, given up once it has moved entries
// more than `movesPerEntry` times the chain's length. False when given up.
bool InsertionSortChain(const Level& level, std::uint32_t chain, std::uint32_t movesPerEntry,
                        std::vector<Entry>& scratch) {
  const std::uint32_t length = level.Length(chain);
  scratch.resize(length);
  for (std::uint32_t k = 0; k < length; ++k) scratch[k] = level.in[level.At(chain, k)];
  std::uint64_t budget = std::uint64_t{movesPerEntry} * length;
  for (std::uint32_t k = 1; k < length; ++k) {
    const Entry entry = scratch[k];
    std::uint32_t j = k;
    for (; j > 0 && RankOf(scratch[j - 1]) > RankOf(entry); --j) scratch[j] = scratch[j - 1];
    scratch[j] = entry;
    if (k - j > budget) return false;
    budget -= k - j;
  }
  for (std::uint32_t k = 0; k < length; ++k) level.out[level.At(chain, k)] = scratch[k];
  return true;
}

// Sorts one chain of which nothing is known: a merge sort.
void MergeSortChain(const Level& level, std::uint32_t chain, std::vector<Entry>& scratch) {
  const std::uint32_t length = level.Length(chain);
  scratch.resize(length);
  for (std::uint32_t k = 0; k < length; ++k) scratch[k] = level.in[level.At(chain, k)];
  std::stable_sort(scratch.begin(), scratch.end(), ByRank);
  for (std::uint32_t k = 0; k < length; ++k) level.out[level.At(chain, k)] = scratch[k];
}

// Writes piece `piece` of `pieces` of a chain made of sorted runs: the merge
// of the runs, ties going to the entry that stands first in the chain. The
// order merged is that of (rank, index in the chain), a strict order, so a
// piece's share of every run is found by binary search for the piece's first
// value, and the pieces can be merged independently. `room` is scratch.
void MergeChainPiece(const Level& level, std::uint32_t chain, std::uint32_t piece,
                     std::uint32_t pieces, std::vector<std::uint64_t>& room) {
  const std::uint32_t length = level.Length(chain);
  const std::uint32_t runs = std::min(level.runs, length);
  const std::uint32_t step = level.runs;
  const auto runLength = [&](std::uint32_t t) { return (length - t + step - 1) / step; };
  // Entry k of the chain in the merged order.
  const auto order = [&](std::uint32_t k) {
    return (std::uint64_t{RankOf(level.in[level.At(chain, k)])} << 32) | k;
  };
  // Entries of run t that come before `value`.
  const auto before = [&](std::uint32_t t, std::uint64_t value) {
    std::uint32_t lo = 0, hi = runLength(t);
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (order(t + step * mid) < value) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  // [begin, end) of each run: room[t] and room[runs + t].
  room.resize(std::size_t{3} * runs);
  for (std::uint32_t t = 0; t < runs; ++t) {
    room[t] = 0;
    room[runs + t] = runLength(t);
  }
  if (piece > 0) {
    const std::uint64_t first = order(step * (std::uint64_t{runLength(0)} * piece / pieces));
    for (std::uint32_t t = 0; t < runs; ++t) room[t] = before(t, first);
  }
  if (piece + 1 < pieces) {
    const std::uint64_t next = order(step * (std::uint64_t{runLength(0)} * (piece + 1) / pieces));
    for (std::uint32_t t = 0; t < runs; ++t) room[runs + t] = before(t, next);
  }
  std::uint32_t k = 0;
  for (std::uint32_t t = 0; t < runs; ++t) k += static_cast<std::uint32_t>(room[t]);
  const auto put = [&](std::uint32_t from) {
    level.out[level.At(chain, k++)] = level.in[level.At(chain, from)];
  };

  if (runs == 1) {
    for (auto i = static_cast<std::uint32_t>(room[0]); i < room[1]; ++i) put(i);
  } else if (runs == 2) {
    auto i = static_cast<std::uint32_t>(room[0]), j = static_cast<std::uint32_t>(room[1]);
    const auto iEnd = static_cast<std::uint32_t>(room[2]),
               jEnd = static_cast<std::uint32_t>(room[3]);
    const Entry* a = level.in + level.At(chain, 0);
    const Entry* b = level.in + level.At(chain, 1);
    const std::size_t stride = std::size_t{2} * level.gap;
    Entry* out = level.out + level.At(chain, k);
    while (i < iEnd && j < jEnd) {
      const Entry x = a[stride * i], y = b[stride * j];
      // Entry 2i stands before entry 2j + 1 exactly when i <= j.
      if (RankOf(x) < RankOf(y) || (RankOf(x) == RankOf(y) && i <= j)) {
        *out = x;
        ++i;
      } else {
        *out = y;
        ++j;
      }
      out += level.gap;
    }
    for (; i < iEnd; ++i, out += level.gap) *out = a[stride * i];
    for (; j < jEnd; ++j, out += level.gap) *out = b[stride * j];
  } else {
    // The piece's share of every run is first copied out, run after run:
    // those loads do not wait for one another, where the merge's own would.
    // Then the runs' next entries in the merged order, smallest on top; an
    // entry's index in the chain tells its run.
    std::size_t copied = std::size_t{3} * runs;
    for (std::uint32_t t = 0; t < runs; ++t) {
      room[2 * runs + t] = copied - room[t];  // where entry i of run t was copied
      copied += room[runs + t] - room[t];
    }
    room.resize(copied);
    std::vector<std::uint64_t> heads;
    heads.reserve(runs);
    for (std::uint32_t t = 0; t < runs; ++t) {
      const auto begin = static_cast<std::uint32_t>(room[t]);
      const auto end = static_cast<std::uint32_t>(room[runs + t]);
      std::uint64_t* to = room.data() + room[2 * runs + t];
      for (std::uint32_t i = begin; i < end; ++i) to[i] = level.in[level.At(chain, t + step * i)];
      if (begin < end)
        heads.push_back((std::uint64_t{RankOf(to[begin])} << 32) | (t + step * begin));
    }
    Entry* out = level.out + level.At(chain, k);
    if (runs <= kScannedRuns) {
      // Few runs: the smallest head is found by looking at each; a run
      // that has ended shows the largest value.
      std::uint64_t head[kScannedRuns];
      std::uint32_t next[kScannedRuns];
      for (std::uint32_t t = 0; t < runs; ++t) {
        next[t] = static_cast<std::uint32_t>(room[t]);
        head[t] = next[t] < room[runs + t]
                      ? (std::uint64_t{RankOf(room[room[2 * runs + t] + next[t]])} << 32) |
                            (t + step * next[t])
                      : ~std::uint64_t{0};
      }
      const std::size_t total = copied - std::size_t{3} * runs;
      for (std::size_t done = 0; done < total; ++done) {
        std::uint32_t best = 0;
        for (std::uint32_t t = 1; t < runs; ++t) best = head[t] < head[best] ? t : best;
        const std::uint64_t* run = room.data() + room[2 * runs + best];
        *out = run[next[best]];
        out += level.gap;
        ++next[best];
        head[best] =
            next[best] < room[runs + best]
                ? (std::uint64_t{RankOf(run[next[best]])} << 32) | (best + step * next[best])
                : ~std::uint64_t{0};
      }
      return;
    }
    const auto later = std::greater<std::uint64_t>();
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), later);
      const auto from = static_cast<std::uint32_t>(heads.back());
      const std::uint32_t t = from % step, i = from / step;
      const std::uint64_t* run = room.data() + room[2 * runs + t];
      *out = run[i];
      out += level.gap;
      if (i + 1 < room[runs + t]) {
        heads.back() = (std::uint64_t{RankOf(run[i + 1])} << 32) | (from + step);
        std::push_heap(heads.begin(), heads.end(), later);
      } else {
        heads.pop_back();
      }
    }
  }
}

// How a level is cut into parts: `chainsPerPart` consecutive whole chains,
// or (with `piecesPerChain` > 1) pieces of one chain.
struct LevelPlan {
  std::uint32_t chainsPerPart = 1;
  std::uint32_t piecesPerChain = 1;
  std::uint64_t parts = 0;
  std::uint64_t entriesPerPart = 0;
  std::uint32_t insertionMoves = 0;
};

LevelPlan PlanLevel(const Level& level, const GapSortTuning& tuning, unsigned workers) {
  LevelPlan plan;
  plan.insertionMoves = tuning.insertionMoves;
  const std::uint32_t longest = level.Length(0);
  const std::uint32_t partEntries = std::max<std::uint32_t>(1, tuning.partEntries);
  // Whole chains are insertion-sorted, each in a copy: worth it where there
  // are enough chains for all threads, and allowed while the threads' copies
  // together take at most 4 bytes a table entry (the two tables take 16).
  const bool insertWhole =
      level.runs != 2 && level.gap >= workers &&
      longest <= std::max<std::uint64_t>(partEntries, level.n / (std::uint64_t{2} * workers));
  if (level.runs > 0 && level.runs <= longest / 2 && longest / 2 >= partEntries && !insertWhole) {
    plan.piecesPerChain = longest / partEntries;
    plan.parts = std::uint64_t{level.gap} * plan.piecesPerChain;
    plan.entriesPerPart = longest / plan.piecesPerChain;
  } else {
    plan.chainsPerPart = std::max<std::uint32_t>(1, partEntries / longest);
    plan.parts = (std::uint64_t{level.gap} + plan.chainsPerPart - 1) / plan.chainsPerPart;
    plan.entriesPerPart = std::uint64_t{plan.chainsPerPart} * longest;
  }
  return plan;
}

void RunPart(const Level& level, const LevelPlan& plan, std::uint64_t part,
             std::vector<std::uint64_t>& scratch) {
  if (plan.piecesPerChain > 1) {
    MergeChainPiece(level, static_cast<std::uint32_t>(part / plan.piecesPerChain),
                    static_cast<std::uint32_t>(part % plan.piecesPerChain), plan.piecesPerChain,
                    scratch);
    return;
  }
  const auto first = static_cast<std::uint32_t>(part * plan.chainsPerPart);
  const std::uint32_t end = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(level.gap, std::uint64_t{first} + plan.chainsPerPart));
  for (std::uint32_t chain = first; chain < end; ++chain) {
    const bool mergeable = level.runs > 0 && level.runs <= level.Length(chain) / 2;
    if (mergeable && level.runs == 2) {
      MergeChainPiece(level, chain, 0, 1, scratch);
    } else if (!InsertionSortChain(level, chain, plan.insertionMoves, scratch)) {
      if (mergeable) {
        MergeChainPiece(level, chain, 0, 1, scratch);
      } else {
        MergeSortChain(level, chain, scratch);
      }
    }
  }
}

void RunSort(SortKey key, const char* message) {
  FreeNameRanks();
  if (Catalogue.FileTable == nullptr) return;
  ShowMessage(message);
  ProgressBegin();
  const std::uint32_t n = Catalogue.FileCount;
  const std::uint64_t scale = GapSortEstimate(n) / kScaleDivisor + 1;
  Progress.ProgressTotal = static_cast<std::int64_t>(GapSortEstimate(n) / scale);
  GapSort(
      Catalogue.FileTable, n, key,
      [scale](std::uint64_t done) {
        Progress.ProgressDone = static_cast<std::int64_t>(done / scale);
        ProgressUpdate();
        return RunState.AbortRequested == 0;
      },
      DefaultGapSortTuning(), key == SortKey::kName ? &Catalogue.NameRanks : nullptr);
  ProgressHide();
}

}  // namespace

std::uint64_t GapSortEstimateDownTo(std::uint32_t n, std::uint32_t gap) {
  std::uint64_t sum = 0;
  for (std::uint32_t g = n >> 1; g > 0 && g >= gap; g >>= 1) {
    const std::uint64_t d = n - g;
    sum += d * d;
  }
  return sum;
}

std::uint64_t GapSortEstimate(std::uint32_t n) { return GapSortEstimateDownTo(n, 1); }

bool GapSort(std::uint32_t* table, std::uint32_t n, SortKey key, const SortProgress& progress) {
  return GapSort(table, n, key, progress, DefaultGapSortTuning());
}

GapSortTuning DefaultGapSortTuning() {
  GapSortTuning tuning;
  tuning.threads = std::max(1u, std::min(UsableCores(), kMaxSortThreads));
  return tuning;
}

bool GapSort(std::uint32_t* table, std::uint32_t n, SortKey key, const SortProgress& progress,
             const GapSortTuning& tuning, std::uint32_t** ranks) {
  if (ranks != nullptr) *ranks = nullptr;
  if (n < 2) {
    if (ranks != nullptr && n == 1) {
      *ranks = static_cast<std::uint32_t*>(MemAlloc(sizeof(std::uint32_t)));
      if (*ranks != nullptr) **ranks = 0;
    }
    return true;
  }
  SortCrew crew(n >= tuning.parallelTable ? std::max(1u, std::min(tuning.threads, kMaxSortThreads))
                                          : 1);
  const unsigned workers = crew.Workers();
  // Two tables of entries: each level reads one and writes the other.
  std::unique_ptr<Entry[]> in, out;
  {
    const std::unique_ptr<std::uint32_t[]> ranks = RankKeys(table, n, key, crew);
    in = RawTable<Entry>(n);
    crew.Run(workers, [&](unsigned part, unsigned) {
      EachInSlice(n, part, workers,
                  [&](std::uint32_t i) { in[i] = (std::uint64_t{ranks[i]} << 32) | table[i]; });
    });
  }
  out = RawTable<Entry>(n);
  const auto writeBack = [&] {
    crew.Run(workers, [&](unsigned part, unsigned) {
      EachInSlice(n, part, workers,
                  [&](std::uint32_t i) { table[i] = static_cast<std::uint32_t>(in[i]); });
    });
  };

  std::vector<std::vector<std::uint64_t>> scratch(workers);
  std::uint64_t finished = 0;
  std::uint32_t previous = 0;
  for (std::uint32_t gap = n >> 1; gap > 0; previous = gap, gap >>= 1) {
    // After the level of gap G, the entries G apart are in order; a chain of
    // this gap meets a chain of gap G every G / gcd(G, gap) entries.
    const Level level{in.get(), out.get(), n, gap,
                      previous == 0 ? 0 : previous / std::gcd(previous, gap)};
    const LevelPlan plan = PlanLevel(level, tuning, workers);
    const std::uint64_t levelWork = std::uint64_t{n - gap} * (n - gap);
    const std::uint64_t partsPerRound =
        std::max<std::uint64_t>(1, tuning.roundEntries / plan.entriesPerPart);
    for (std::uint64_t from = 0; from < plan.parts; from += partsPerRound) {
      const std::uint64_t count = std::min(partsPerRound, plan.parts - from);
      crew.Run(static_cast<unsigned>(count), [&](unsigned part, unsigned worker) {
        RunPart(level, plan, from + part, scratch[worker]);
      });
      if (from + count < plan.parts) {
        const double share = static_cast<double>(from + count) / static_cast<double>(plan.parts);
        // Stopped inside a level: the table as the last whole level left it.
        if (!progress(finished +
                      static_cast<std::uint64_t>(share * static_cast<double>(levelWork)))) {
          writeBack();
          return false;
        }
      }
    }
    in.swap(out);
    finished = GapSortEstimateDownTo(n, gap);
    if (!progress(finished)) {
      writeBack();
      return false;
    }
  }
  writeBack();
  if (ranks != nullptr) {
    // The entries carry their ranks still; the other table goes first, so
    // that the ranks cost no more memory than the sort had.
    out.reset();
    *ranks = static_cast<std::uint32_t*>(MemAlloc(sizeof(std::uint32_t) * n));
    if (*ranks != nullptr) {
      std::uint32_t* const to = *ranks;
      crew.Run(workers, [&](unsigned part, unsigned) {
        EachInSlice(n, part, workers,
                    [&](std::uint32_t i) { to[i] = static_cast<std::uint32_t>(in[i] >> 32); });
      });
    }
  }
  return true;
}

void SortByName() { RunSort(SortKey::kName, "Alphabetically sorting file list"); }

void SortBySize() { RunSort(SortKey::kSize, "Sorting by file size"); }

}  // namespace vdx
