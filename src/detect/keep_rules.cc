/*
 * Parses a comma-separated rule text into a chain of steps, then runs that chain over each group
 * of the duplicate list and records the outcome as tag and kept bits on the file records. A group
 * is a run of neighbouring list positions with the same group number, and those positions also
 * index the `files` vector, so both must describe the same list in the same order. Each rule is
 * reduced to one number per file, which lets a single routine apply them all.
 */
#include "detect/keep_rules.h"

#include <algorithm>

#include "platform/platform.h"

namespace vdx {
namespace {

// Whether the file at a list position lies inside the step's tree.
bool Under(const KeepStep& step, std::uint32_t position, const ListedFile& file) {
  // A catalogue directory takes precedence over hostDir: the climb goes through the parents until
  // it meets the tree's directory or runs out at 0.
  if (step.dir != 0) {
    for (RecordRef dir = ListFile(position).dir; dir != 0; dir = DirAt(dir).parent) {
      if (dir == step.dir) return true;
    }
    return false;
  }
  const std::string& path = file.facts.hostPath;
  // The prefix must end at a path boundary: "/a/b" holds "/a/b/x" but not "/a/bc/x". A hostDir
  // that ends in '/' already stops at one. hostDir must not be empty here, since back() needs a
  // character.
  return path.size() > step.hostDir.size() &&
         path.compare(0, step.hostDir.size(), step.hostDir) == 0 &&
         (step.hostDir.back() == '/' || path[step.hostDir.size()] == '/');
}

// The step's measure of a file: the larger, the better kept.
std::int64_t Merit(const KeepStep& step, std::uint32_t position, const ListedFile& file) {
  switch (step.rule) {
    case KeepRule::kFirst:
      // Negated so that the smaller value wins: position 3 gives -3, which beats -7 from position
      // 7.
      return -static_cast<std::int64_t>(position);
    case KeepRule::kNewest:
      return file.facts.mtimeNs;
    case KeepRule::kOldest:
      return -file.facts.mtimeNs;
    case KeepRule::kShortest:
      return -static_cast<std::int64_t>(file.facts.hostPath.size());
    case KeepRule::kLongest:
      return static_cast<std::int64_t>(file.facts.hostPath.size());
    case KeepRule::kUnder:
      return Under(step, position, file) ? 1 : 0;
  }
  return 0;
}

// Leaves in `candidates` those the step rates best.
void KeepBest(const KeepStep& step, const std::vector<ListedFile>& files,
              std::vector<std::uint32_t>& candidates) {
  std::int64_t best = INT64_MIN;
  for (std::uint32_t p : candidates) best = std::max(best, Merit(step, p, files[p]));
  // Ties all stay for the next step: under kShortest, path lengths 12, 9 and 9 rate -12, -9 and
  // -9, so the last two remain.
  std::erase_if(candidates, [&](std::uint32_t p) { return Merit(step, p, files[p]) != best; });
}

// The positions of [start, end) that the chain keeps; empty: leave the group
// alone.
std::vector<std::uint32_t> Kept(const KeepChain& chain, const std::vector<ListedFile>& files,
                                std::uint32_t start, std::uint32_t end) {
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t p = start; p < end; ++p) {
    if (files[p].present) candidates.push_back(p);
  }
  if (candidates.empty()) return candidates;
  std::size_t step = 0;
  // Only a leading kUnder can keep several files, and it skips the later steps when it finds some.
  // Further down the chain it is an ordinary tie-breaker rating 1 or 0, and drops nothing when no
  // candidate is inside.
  if (!chain.empty() && chain[0].rule == KeepRule::kUnder) {
    std::vector<std::uint32_t> inside;
    for (std::uint32_t p : candidates) {
      if (Under(chain[0], p, files[p])) inside.push_back(p);
    }
    if (!inside.empty()) return inside;
    if (chain.size() == 1) return inside;
    step = 1;
  }
  for (; step < chain.size() && candidates.size() > 1; ++step) {
    KeepBest(chain[step], files, candidates);
  }
  // KeepBest never empties the list and preserves its ascending order, so one entry exists and it
  // has the lowest position.
  candidates.resize(1);  // the first in list order of those left
  return candidates;
}

bool ParseStep(std::string_view word, KeepStep& step, std::string& message) {
  static const struct {
    std::string_view name;
    KeepRule rule;
  } kNames[] = {{"first", KeepRule::kFirst},
                {"newest", KeepRule::kNewest},
                {"oldest", KeepRule::kOldest},
                {"shortest", KeepRule::kShortest},
                {"longest", KeepRule::kLongest}};
  for (const auto& name : kNames) {
    if (word == name.name) {
      step.rule = name.rule;
      return true;
    }
  }
  // substr clamps to short words, so an empty word, as in "newest,,first", also ends up here as an
  // unknown rule.
  if (word.substr(0, 6) != "under:") {
    message = "--keep: unknown rule \"" + std::string(word) +
              "\" (first, newest, oldest, shortest, longest or under:DIR)";
    return false;
  }
  step.rule = KeepRule::kUnder;
  const std::string dir(word.substr(6));
  if (!DosCanonicalHostDir(dir, step.hostDir)) {
    message = "--keep: under:" + dir + " is not a directory";
    return false;
  }
  for (int drive = 2; drive < 26; ++drive) {
    const std::string root = DosDriveHostDir(drive);
    // An empty root would match as a prefix of every directory.
    if (root.empty()) continue;
    if (step.hostDir == root || (step.hostDir.compare(0, root.size(), root) == 0 &&
                                 (root.back() == '/' || step.hostDir[root.size()] == '/'))) {
      return true;
    }
  }
  message = "--keep: under:" + dir + " lies in no drive";
  return false;
}

}  // namespace

bool ParseKeepRules(std::string_view text, KeepChain& chain, std::string& message) {
  chain.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string_view word =
        text.substr(at, comma == std::string_view::npos ? comma : comma - at);
    KeepStep step;
    // On failure the chain still holds the steps before the mistake, so it is usable only after
    // true.
    if (!ParseStep(word, step, message)) return false;
    chain.push_back(std::move(step));
    if (comma == std::string_view::npos) return true;
    at = comma + 1;
  }
}

FreedFigures TagByRules(const KeepChain& chain, const std::vector<ListedFile>& files) {
  const std::uint32_t count = Catalogue.DupCount;
  Catalogue.TagCount = 0;
  for (std::uint32_t start = 0; start < count;) {
    std::uint32_t end = start + 1;
    while (end < count && ListFile(end).group == ListFile(start).group) ++end;
    const std::vector<std::uint32_t> kept = Kept(chain, files, start, end);
    for (std::uint32_t p = start; p < end; ++p) {
      FileRecord& file = ListFile(p);
      const bool keep = std::find(kept.begin(), kept.end(), p) != kept.end();
      const bool tag = !kept.empty() && files[p].present && !keep;
      // Both bits are cleared before the new ones are set, so a group the chain leaves alone loses
      // its old tags too.
      file.flags = static_cast<std::uint16_t>(file.flags & ~(kTagBit | kKeptBit));
      if (tag) file.flags |= kTagBit;
      if (keep) file.flags |= kKeptBit;
      if (tag) ++Catalogue.TagCount;
    }
    start = end;
  }
  return TaggedFigures(files);
}

// Tags and TagCount stay as they are; only the kept mark goes.
void ForgetKeptIn(std::uint32_t start, std::uint32_t end) {
  for (std::uint32_t p = start; p < end; ++p) {
    ListFile(p).flags &= static_cast<std::uint16_t>(~kKeptBit);
  }
}

// The position may be anywhere in its group, so the bounds are sought in both directions.
void ForgetKeptInGroup(std::uint32_t position) {
  const std::uint32_t group = ListFile(position).group;
  std::uint32_t start = position;
  while (start > 0 && ListFile(start - 1).group == group) --start;
  std::uint32_t end = position + 1;
  while (end < Catalogue.DupCount && ListFile(end).group == group) ++end;
  ForgetKeptIn(start, end);
}

void ForgetKeptFiles() { ForgetKeptIn(0, Catalogue.DupCount); }

}  // namespace vdx
