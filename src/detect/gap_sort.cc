#include "detect/gap_sort.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"

namespace vdx {

namespace {

// Keeps the meter's total below 2^32 / 100, as the exchange sort's scaling does.
constexpr std::uint64_t kScaleDivisor = 42949672;
// Work between two looks at the keyboard inside one level.
constexpr std::uint32_t kEntriesPerUpdate = 4096;
// Threads a sort uses at most, and by default: a few, on a shared machine.
constexpr unsigned kMaxSortThreads = 16;
constexpr unsigned kDefaultSortThreads = 8;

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

// Runs job(part) for every part in [0, parts), each on its own thread (this
// one does part 0), and returns when all are done. A thread that cannot be
// started leaves its part to this one.
template <class Job>
void RunParts(unsigned parts, const Job& job) {
  std::vector<std::thread> helpers;
  std::vector<unsigned> leftOver;
  helpers.reserve(parts);
  for (unsigned part = 1; part < parts; ++part) {
    try {
      helpers.emplace_back([&job, part] { job(part); });
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  job(0);
  for (unsigned part : leftOver) job(part);
  for (std::thread& helper : helpers) helper.join();
}

// Stable sort of [begin, end) on `threads` threads, in place: stable sorts of
// consecutive pieces, then rounds of in-place merges of neighbouring pieces (a
// merge keeps the left piece's entries first among equals, so the whole stays
// stable). It needs no more room than one stable sort of the whole.
template <class It, class Less>
void ParallelStableSort(It begin, It end, unsigned threads, Less less) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  std::vector<std::size_t> bounds(threads + 1);
  for (unsigned i = 0; i <= threads; ++i) bounds[i] = n * i / threads;
  const auto at = [begin](std::size_t i) { return begin + static_cast<std::ptrdiff_t>(i); };
  RunParts(threads,
           [&](unsigned part) { std::stable_sort(at(bounds[part]), at(bounds[part + 1]), less); });
  for (std::size_t width = 1; width < threads; width *= 2) {
    const unsigned merges = static_cast<unsigned>((threads + 2 * width - 1) / (2 * width));
    RunParts(merges, [&](unsigned m) {
      const std::size_t lo = bounds[std::min<std::size_t>(2 * width * m, threads)];
      const std::size_t mid = bounds[std::min<std::size_t>(2 * width * m + width, threads)];
      const std::size_t hi = bounds[std::min<std::size_t>(2 * width * (m + 1), threads)];
      if (lo < mid && mid < hi) std::inplace_merge(at(lo), at(mid), at(hi), less);
    });
  }
}

// Fills `ranks` with the dense ranks of `keys` (each knowing its position):
// equal keys get equal ranks, and ranks compare as the keys do. The keys are
// sorted in `threads` pieces at once, and the pieces' heads are then merged
// straight into ranks, without a second copy of the keys.
template <class Key, class Less>
void RankSortedPieces(std::vector<Key>& keys, unsigned threads, Less less,
                      std::vector<std::uint32_t>& ranks) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> next(threads), end(threads);
  for (unsigned i = 0; i < threads; ++i) {
    next[i] = n * i / threads;
    end[i] = n * (i + 1) / threads;
  }
  RunParts(threads, [&](unsigned part) {
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(next[part]),
              keys.begin() + static_cast<std::ptrdiff_t>(end[part]), less);
  });
  std::uint32_t rank = 0;
  const Key* last = nullptr;
  for (std::size_t done = 0; done < n; ++done) {
    unsigned best = threads;
    for (unsigned i = 0; i < threads; ++i) {
      if (next[i] < end[i] && (best == threads || less(keys[next[i]], keys[next[best]]))) best = i;
    }
    const Key& key = keys[next[best]++];
    if (last != nullptr && less(*last, key)) ++rank;
    ranks[key.position] = rank;
    last = &key;
  }
}

struct SizeKey {
  std::uint64_t size;
  std::uint32_t position;
};

// Dense ranks of the records' keys; the chains are then sorted on 32-bit
// ranks. The keys are freed on return, before the sort's own work table is
// made.
std::vector<std::uint32_t> RankKeys(const std::uint32_t* table, std::uint32_t n, SortKey key,
                                    unsigned threads) {
  std::vector<std::uint32_t> ranks(n);
  const auto eachInPart = [n, threads](unsigned part, auto visit) {
    const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t{n} * (part + 1) / threads);
    for (std::uint32_t i = static_cast<std::uint32_t>(std::uint64_t{n} * part / threads); i < end;
         ++i) {
      visit(i);
    }
  };
  if (key == SortKey::kName) {
    std::vector<NameKey> keys(n);
    RunParts(threads, [&](unsigned part) {
      eachInPart(part,
                 [&](std::uint32_t i) { keys[i] = KeyOfName(FileAt(table[i]).found.name, i); });
    });
    RankSortedPieces(
        keys, threads,
        [](const NameKey& a, const NameKey& b) {
          return a.high != b.high ? a.high < b.high : a.low < b.low;
        },
        ranks);
  } else {
    std::vector<SizeKey> keys(n);
    RunParts(threads, [&](unsigned part) {
      eachInPart(part, [&](std::uint32_t i) {
        const std::uint64_t size = FileAt(table[i]).found.size;  // packed: copy, never bind
        keys[i] = {size, i};
      });
    });
    RankSortedPieces(
        keys, threads, [](const SizeKey& a, const SizeKey& b) { return a.size < b.size; }, ranks);
  }
  return ranks;
}

// Entries are (rank << 32) | table entry; only the rank is compared, so the
// stable sorts keep equal ranks in the order they stand.
inline std::uint32_t RankOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
inline bool ByRank(std::uint64_t a, std::uint64_t b) { return RankOf(a) < RankOf(b); }

// Stably sorts the chain of entries `gap` apart from `first`, through
// `chain`, whose capacity the caller has reserved; on `threads` threads when
// it has at least `parallelChain` entries.
void SortChain(std::vector<std::uint64_t>& work, std::uint32_t first, std::uint32_t gap,
               std::vector<std::uint64_t>& chain, unsigned threads = 1,
               std::uint32_t parallelChain = 0) {
  const std::uint32_t n = static_cast<std::uint32_t>(work.size());
  chain.clear();
  for (std::uint64_t p = first; p < n; p += gap) chain.push_back(work[p]);
  if (chain.size() == 2) {
    if (RankOf(chain[0]) > RankOf(chain[1])) std::swap(work[first], work[first + gap]);
    return;
  }
  if (std::is_sorted(chain.begin(), chain.end(), ByRank)) return;
  if (threads > 1 && chain.size() >= parallelChain) {
    ParallelStableSort(chain.begin(), chain.end(), threads, ByRank);
  } else {
    std::stable_sort(chain.begin(), chain.end(), ByRank);
  }
  std::uint64_t p = first;
  for (std::uint64_t entry : chain) {
    work[p] = entry;
    p += gap;
  }
}

void RunSort(SortKey key, const char* message) {
  if (Catalogue.FileTable == nullptr) return;
  ShowMessage(message);
  ProgressBegin();
  const std::uint32_t n = Catalogue.FileCount;
  const std::uint64_t scale = GapSortEstimate(n) / kScaleDivisor + 1;
  Progress.ProgressTotal = static_cast<std::int64_t>(GapSortEstimate(n) / scale);
  GapSort(Catalogue.FileTable, n, key, [scale](std::uint64_t done) {
    Progress.ProgressDone = static_cast<std::int64_t>(done / scale);
    ProgressUpdate();
    return RunState.AbortRequested == 0;
  });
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
  tuning.threads = std::max(1u, std::min(std::thread::hardware_concurrency(), kDefaultSortThreads));
  return tuning;
}

bool GapSort(std::uint32_t* table, std::uint32_t n, SortKey key, const SortProgress& progress,
             const GapSortTuning& tuning) {
  if (n < 2) return true;
  const unsigned threads =
      n >= tuning.parallelTable ? std::max(1u, std::min(tuning.threads, kMaxSortThreads)) : 1;
  std::vector<std::uint64_t> work;
  {
    const std::vector<std::uint32_t> ranks = RankKeys(table, n, key, threads);
    work.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) work[i] = (std::uint64_t{ranks[i]} << 32) | table[i];
  }
  const auto writeBack = [&] {
    for (std::uint32_t i = 0; i < n; ++i) table[i] = static_cast<std::uint32_t>(work[i]);
  };

  // No chain of a gap of 2 or more is longer than half the table; the last
  // level's single chain is the table itself, sorted where it stands.
  std::vector<std::uint64_t> chain;
  if (n >= 4) chain.reserve((n + 1) / 2);
  std::uint64_t finished = 0;
  for (std::uint32_t gap = n >> 1; gap > 0; gap >>= 1) {
    const std::uint64_t levelWork = std::uint64_t{n - gap} * (n - gap);
    if (gap == 1) {
      std::vector<std::uint64_t>().swap(chain);
      if (!std::is_sorted(work.begin(), work.end(), ByRank)) {
        if (threads > 1 && n >= tuning.parallelChain) {
          ParallelStableSort(work.begin(), work.end(), threads, ByRank);
        } else {
          std::stable_sort(work.begin(), work.end(), ByRank);
        }
      }
      // One chain: one look at the keyboard, as after any long chain.
      if (n >= kEntriesPerUpdate && !progress(finished + levelWork)) {
        writeBack();
        return false;
      }
    } else if (threads > 1 && gap >= tuning.batchedGap && gap >= threads) {
      // Many short chains: each batch of chains is shared out among the
      // threads in consecutive runs (chains never share an entry); the
      // keyboard is looked at between batches.
      const std::uint32_t batch = std::max<std::uint32_t>(
          threads, static_cast<std::uint32_t>(std::uint64_t{gap} * tuning.batchEntries / n));
      for (std::uint32_t from = 0; from < gap; from += batch) {
        const std::uint32_t to = std::min(gap, from + batch);
        RunParts(threads, [&](unsigned part) {
          std::vector<std::uint64_t> own;
          std::vector<std::uint64_t>& room = part == 0 ? chain : own;
          const std::uint64_t span = to - from;
          const auto begin = static_cast<std::uint32_t>(from + span * part / threads);
          const auto end = static_cast<std::uint32_t>(from + span * (part + 1) / threads);
          for (std::uint32_t first = begin; first < end; ++first) SortChain(work, first, gap, room);
        });
        if (to < gap) {
          const double share = static_cast<double>(to) / gap;
          if (!progress(finished +
                        static_cast<std::uint64_t>(share * static_cast<double>(levelWork)))) {
            writeBack();
            return false;
          }
        }
      }
    } else {
      std::uint32_t sinceUpdate = 0;
      for (std::uint32_t first = 0; first < gap; ++first) {
        SortChain(work, first, gap, chain, threads, tuning.parallelChain);
        sinceUpdate += static_cast<std::uint32_t>(chain.size());
        if (sinceUpdate >= kEntriesPerUpdate) {
          sinceUpdate = 0;
          const double share = static_cast<double>(first + 1) / gap;
          if (!progress(finished +
                        static_cast<std::uint64_t>(share * static_cast<double>(levelWork)))) {
            writeBack();
            return false;
          }
        }
      }
    }
    finished = GapSortEstimateDownTo(n, gap);
    if (!progress(finished)) {
      writeBack();
      return false;
    }
  }
  writeBack();
  return true;
}

void SortByName() { RunSort(SortKey::kName, "Alphabetically sorting file list"); }

void SortBySize() { RunSort(SortKey::kSize, "Sorting by file size"); }

}  // namespace vdx
