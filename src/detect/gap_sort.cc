#include "detect/gap_sort.h"

#include <algorithm>
#include <cstring>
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

// Dense ranks of the keys: equal keys get equal ranks, and ranks compare as
// the keys do. The chains are then sorted on 32-bit ranks. The keys are
// freed on return, before the sort's own work table is made.
std::vector<std::uint32_t> RankKeys(const std::uint32_t* table, std::uint32_t n, SortKey key) {
  std::vector<std::uint32_t> ranks(n);
  if (key == SortKey::kName) {
    std::vector<NameKey> keys(n);
    for (std::uint32_t i = 0; i < n; ++i) keys[i] = KeyOfName(FileAt(table[i]).found.name, i);
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
      return a.high != b.high ? a.high < b.high : a.low < b.low;
    });
    std::uint32_t rank = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i > 0 && (keys[i].high != keys[i - 1].high || keys[i].low != keys[i - 1].low)) ++rank;
      ranks[keys[i].position] = rank;
    }
  } else {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t size = FileAt(table[i]).found.size;  // packed: copy, never bind
      keys[i] = {size, i};
    }
    std::sort(keys.begin(), keys.end());
    std::uint32_t rank = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i > 0 && keys[i].first != keys[i - 1].first) ++rank;
      ranks[keys[i].second] = rank;
    }
  }
  return ranks;
}

// Entries are (rank << 32) | table entry; only the rank is compared, so the
// stable sorts keep equal ranks in the order they stand.
inline std::uint32_t RankOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
inline bool ByRank(std::uint64_t a, std::uint64_t b) { return RankOf(a) < RankOf(b); }

// Stably sorts the chain of entries `gap` apart from `first`, through
// `chain`, whose capacity the caller has reserved.
void SortChain(std::vector<std::uint64_t>& work, std::uint32_t first, std::uint32_t gap,
               std::vector<std::uint64_t>& chain) {
  const std::uint32_t n = static_cast<std::uint32_t>(work.size());
  chain.clear();
  for (std::uint64_t p = first; p < n; p += gap) chain.push_back(work[p]);
  if (chain.size() == 2) {
    if (RankOf(chain[0]) > RankOf(chain[1])) std::swap(work[first], work[first + gap]);
    return;
  }
  if (std::is_sorted(chain.begin(), chain.end(), ByRank)) return;
  std::stable_sort(chain.begin(), chain.end(), ByRank);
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
  if (n < 2) return true;
  std::vector<std::uint64_t> work;
  {
    const std::vector<std::uint32_t> ranks = RankKeys(table, n, key);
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
        std::stable_sort(work.begin(), work.end(), ByRank);
      }
      // One chain: one look at the keyboard, as after any long chain.
      if (n >= kEntriesPerUpdate && !progress(finished + levelWork)) {
        writeBack();
        return false;
      }
    } else {
      std::uint32_t sinceUpdate = 0;
      for (std::uint32_t first = 0; first < gap; ++first) {
        SortChain(work, first, gap, chain);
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
