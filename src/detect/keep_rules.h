// Tagging by rule: in each group of a list of identical contents, the rules
// pick the copies that stay, and every other copy is tagged. A rule never
// tags every copy of a group: what stays is always a file that is on the
// disk now.
#ifndef VDX_DETECT_KEEP_RULES_H_
#define VDX_DETECT_KEEP_RULES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/record_pool.h"
#include "detect/freed_space.h"

namespace vdx {

enum class KeepRule {
  kFirst,     // the first file of the group in list order
  kNewest,    // the latest modification time
  kOldest,    // the earliest modification time
  kShortest,  // the shortest host path
  kLongest,   // the longest host path
  kUnder,     // the files inside a directory tree
};

struct KeepStep {
  KeepRule rule = KeepRule::kFirst;
  // For kUnder: the tree, as a directory of the catalogue (non-zero) or as
  // an absolute host directory.
  RecordRef dir = 0;
  std::string hostDir;
};

// Rules applied in order, each breaking the ties the rules before it left;
// the last ties go to list order. A chain that begins with kUnder keeps all
// of a group's files inside the tree (and leaves a group with none there to
// the rules after it, or alone when there are none).
using KeepChain = std::vector<KeepStep>;

// Reads "newest,shortest,under:DIR": the names first, newest, oldest,
// shortest, longest and under:HOSTDIR, separated by commas. HOSTDIR is made
// absolute and must lie inside a mapped drive. False with `message` for a
// mistake.
bool ParseKeepRules(std::string_view text, KeepChain& chain, std::string& message);

// Replaces every tag of the list: in each group the chain keeps its files
// and tags the others that are on the disk (`files`, from
// LookAtListedFiles). A file no longer on the disk is never kept nor
// tagged. The files kept get kKeptBit, every other entry loses it (a group
// the chain leaves alone has none). Keeps TagCount. Returns what the tags
// come to.
FreedFigures TagByRules(const KeepChain& chain, const std::vector<ListedFile>& files);

// A tag of the group at list position `position` changed by hand: its
// files are no longer the ones a rule kept (kKeptBit cleared on the group).
void ForgetKeptInGroup(std::uint32_t position);
// The same for the group of the list positions [start, end).
void ForgetKeptIn(std::uint32_t start, std::uint32_t end);
// The same for every group of the list.
void ForgetKeptFiles();

}  // namespace vdx

#endif  // VDX_DETECT_KEEP_RULES_H_
