#include "detect/late_looks.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/record_pool.h"
#include "detect/dir_nodes.h"
#include "detect/name_groups.h"
#include "platform/platform.h"

namespace vdx {

namespace {

// A file to look at, by its directory first, so that the files of one
// directory come together.
struct Wanted {
  RecordRef dir;
  std::uint32_t position;
  bool operator<(const Wanted& other) const {
    return dir != other.dir ? dir < other.dir : position < other.position;
  }
};

// The FileTable positions with kFactsLaterBit that `which` names.
std::vector<Wanted> WantedFiles(LateLooks which) {
  // First the positions `which` names, from the name ranks alone; then
  // their records, each asked for from memory a little ahead, since they
  // lie all over the pool.
  std::vector<std::uint32_t> named;
  const std::uint32_t n = Catalogue.FileCount;
  for (std::uint32_t p = 0; p < n; ++p) {
    if (which == LateLooks::kAll || (p > 0 && SameTableName(p, p - 1)) ||
        (p + 1 < n && SameTableName(p, p + 1))) {
      named.push_back(p);
    }
  }
  constexpr std::size_t kAhead = 16;
  std::vector<Wanted> wanted;
  for (std::size_t k = 0; k < named.size(); ++k) {
    if (k + kAhead < named.size()) __builtin_prefetch(&TableFile(named[k + kAhead]));
    const FileRecord& file = TableFile(named[k]);
    if ((file.flags & kFactsLaterBit) != 0) wanted.push_back(Wanted{file.dir, named[k]});
  }
  std::sort(wanted.begin(), wanted.end());
  return wanted;
}

}  // namespace

void LookAtLateFiles(LateLooks which) {
  if (FilesWithFactsLater() == 0 || Catalogue.FileTable == nullptr) return;
  const std::vector<Wanted> wanted = WantedFiles(which);
  if (wanted.empty()) return;
  // Where each directory's files begin; its directory located here, as the
  // workers cannot list.
  std::vector<std::size_t> runs;
  DirectoryNodes dirs;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (k > 0 && wanted[k].dir == wanted[k - 1].dir) continue;
    runs.push_back(k);
    dirs.Node(wanted[k].dir);
  }
  runs.push_back(wanted.size());
  // For each file, its record and stamp once it was found (0: not found).
  std::vector<std::pair<RecordRef, FileStamp>> seen(wanted.size());
  {
    WorkCrew crew(CrewThreads() - 1, DosUseOwnDescriptorTable);
    crew.Run(runs.size() - 1, [&](std::size_t run, unsigned) {
      DosDirLocation location;
      dirs.Locate(wanted[runs[run]].dir, location);
      DosDirReader reader;
      if (!reader.Open(location)) return;
      for (std::size_t k = runs[run]; k < runs[run + 1]; ++k) {
        // Each record is this worker's alone: its facts go straight in.
        FileRecord& file = TableFile(wanted[k].position);
        DosFileInfo info;
        if (!reader.Info(file.found.name, info) || (info.attrib & kAttrDirectory) != 0 ||
            !info.onDrive) {
          continue;
        }
        file.found.attrib = info.attrib;
        file.found.time = info.time;
        file.found.date = info.date;
        file.found.size = info.size;
        file.found.inode = info.inode;
        file.flags &= static_cast<std::uint16_t>(~kFactsLaterBit);
        seen[k] = {Catalogue.FileTable[wanted[k].position], info.stamp};
      }
    });
  }
  std::vector<std::uint32_t> unfound;
  std::size_t found = 0;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (seen[k].first == 0) {
      unfound.push_back(wanted[k].position);
    } else {
      seen[found++] = seen[k];
    }
  }
  seen.resize(found);
  RecordLateFacts(std::move(seen));
  std::sort(unfound.begin(), unfound.end());
  DropUnfoundFiles(unfound);
}

}  // namespace vdx
