#include "detect/late_looks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/record_pool.h"
#include "detect/dir_nodes.h"
#include "platform/platform.h"

namespace vdx {

namespace {

bool SameName(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t* ranks = Catalogue.NameRanks;
  if (ranks != nullptr) return ranks[a] == ranks[b];
  return std::strcmp(TableFile(a).found.name, TableFile(b).found.name) == 0;
}

// A file to look at, by its directory first, so that the files of one
// directory come together.
struct Wanted {
  RecordRef dir;
  std::uint32_t position;
  bool operator<(const Wanted& other) const {
    return dir != other.dir ? dir < other.dir : position < other.position;
  }
};

// What was seen of one file beyond what its record now holds.
struct Seen {
  FileStamp stamp;
  bool found = false;  // a regular file on its drive's mount
};

// The FileTable positions with kFactsLaterBit that `which` names.
std::vector<Wanted> WantedFiles(LateLooks which) {
  std::vector<Wanted> wanted;
  const std::uint32_t n = Catalogue.FileCount;
  for (std::uint32_t p = 0; p < n; ++p) {
    if (which == LateLooks::kRepeatedNames &&
        !((p > 0 && SameName(p, p - 1)) || (p + 1 < n && SameName(p, p + 1)))) {
      continue;
    }
    const FileRecord& file = TableFile(p);
    if ((file.flags & kFactsLaterBit) != 0) wanted.push_back(Wanted{file.dir, p});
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
  std::vector<Seen> seen(wanted.size());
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
        Seen& s = seen[k];
        s.found = reader.Info(file.found.name, info) && (info.attrib & kAttrDirectory) == 0 &&
                  info.onDrive;
        if (!s.found) continue;
        file.found.attrib = info.attrib;
        file.found.time = info.time;
        file.found.date = info.date;
        file.found.size = info.size;
        file.found.inode = info.inode;
        s.stamp = info.stamp;
      }
    });
  }
  std::vector<std::uint32_t> unfound;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    const std::uint32_t position = wanted[k].position;
    if (!seen[k].found) {
      unfound.push_back(position);
      continue;
    }
    RecordLateFacts(Catalogue.FileTable[position], seen[k].stamp);
  }
  std::sort(unfound.begin(), unfound.end());
  DropUnfoundFiles(unfound);
}

}  // namespace vdx
