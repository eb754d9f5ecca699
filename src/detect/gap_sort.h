// The order in which the grouping passes see the file table: the
// diminishing-gap exchange sort by name or by size, computed fast.
//
// For each gap g = n/2, n/4, ..., 1 the exchange sort sweeps the table until
// no pair g apart is out of order, exchanging only strictly greater pairs.
// Entries g apart form g chains, and repeated strict exchanges until none is
// left are a bubble sort of each chain, which is stable; so each level leaves
// every chain stably sorted. GapSort does exactly that, chain by chain, and
// gives the same permutation, equal keys included.
//
// A level needs no general sort: a chain of gap g, taken every s-th entry,
// with s = G / gcd(G, g) for the previous gap G, falls into s runs that all
// lie in one chain of gap G, in order, and so are already sorted. Its stable
// sort is the merge of those runs, ties going to the entry that stands first
// in the chain. Gaps halve, so s is mostly 2 and a level costs O(n).
#ifndef VDX_DETECT_GAP_SORT_H_
#define VDX_DETECT_GAP_SORT_H_

#include <cstdint>
#include <functional>

namespace vdx {

enum class SortKey { kName, kSize };

// Progress of a running sort: called between chains with the work done so
// far and the whole work, both in the units of the exchange sort's estimate
// (sum of (n - g)^2 over the gaps); returns false to stop the sort, which then
// leaves the table partly sorted.
using SortProgress = std::function<bool(std::uint64_t done)>;

// The exchange sort's work estimate for n entries: sum of (n - g)^2 over the
// gaps g = n/2, n/4, ... > 0.
std::uint64_t GapSortEstimate(std::uint32_t n);
// The estimate of the levels with gaps >= `gap`.
std::uint64_t GapSortEstimateDownTo(std::uint32_t n, std::uint32_t gap);

// Sorts `table` (record references into the pool) by the key of the records.
// False when the sort was stopped.
bool GapSort(std::uint32_t* table, std::uint32_t n, SortKey key, const SortProgress& progress);

// How GapSort does its work; the result never depends on it. Each level is
// cut into parts of about `partEntries` entries (a run of consecutive short
// chains, or a piece of a long chain) that the threads take as they become
// free; the parts are handed out in rounds of about `roundEntries` entries,
// and progress and stopping are looked at on the calling thread between
// rounds. Every thread is joined before the sort returns. A chain that is
// not a merge of two runs is first insertion-sorted, until that has moved
// entries `insertionMoves` times its length.
struct GapSortTuning {
  unsigned threads = 1;                 // at most kMaxCrewThreads are used
  std::uint32_t parallelTable = 65536;  // smaller tables are sorted on the calling thread
  std::uint32_t partEntries = 16384;
  std::uint32_t roundEntries = 1048576;
  std::uint32_t insertionMoves = 32;
};
GapSortTuning DefaultGapSortTuning();
// With `ranks`, a sort that runs to its end also leaves there, for each
// position of the sorted table, the rank of its key among the table's keys
// (equal keys, equal ranks), in a block from MemAlloc; on a stopped sort or
// a failed allocation it leaves null.
bool GapSort(std::uint32_t* table, std::uint32_t n, SortKey key, const SortProgress& progress,
             const GapSortTuning& tuning, std::uint32_t** ranks = nullptr);

// Under the progress meter, with their messages: the sorts of the file table
// that the name and the content grouping start from. Nothing happens without
// a file table; Esc leaves AbortRequested set. The name sort leaves its ranks
// in Catalogue.NameRanks for the name grouping; either sort drops earlier ones.
void SortByName();
void SortBySize();

}  // namespace vdx

#endif  // VDX_DETECT_GAP_SORT_H_
