/*
 * Works out how many bytes leave the disk when entries of the duplicate list go, treating entries
 * with the same device and inode as one file. LookAtListedFiles takes the host's facts into a
 * vector parallel to the list, and TaggedFigures and MarkNamesOfOneFile read it by position, so
 * the list must keep its order in between. ScannedReclaimableBytes and ForgetLoneSharedMarks work
 * from the catalogue's own records instead. The two formatters turn the results into text.
 */
#include "detect/freed_space.h"

#include <algorithm>

#include "catalog/record_pool.h"

namespace vdx {
namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

FileKey KeyOf(const DosLinkFacts& facts) { return {facts.device, facts.inode}; }

// The names each host file has in the list, and how many of them are tagged.
struct Names {
  std::uint64_t listed = 0;
  std::uint64_t tagged = 0;
  const DosLinkFacts* facts = nullptr;
};

bool Tagged(std::uint32_t position) { return (ListFile(position).flags & kTagBit) != 0; }

// Names of the host files of the list positions [start, end).
std::map<FileKey, Names> NamesIn(const std::vector<ListedFile>& files, std::uint32_t start,
                                 std::uint32_t end) {
  // Entries not present carry no valid facts and are left out. The facts pointers point into
  // `files`, so the map must not outlive that vector.
  std::map<FileKey, Names> names;
  for (std::uint32_t p = start; p < end; ++p) {
    if (!files[p].present) continue;
    Names& entry = names[KeyOf(files[p].facts)];
    ++entry.listed;
    if (Tagged(p)) ++entry.tagged;
    entry.facts = &files[p].facts;
  }
  return names;
}

// Calls `group(start, end)` for the list positions of each group.
template <typename Fn>
void ForEachGroup(std::uint32_t count, Fn group) {
  // A group is a run of neighbouring entries with the same group number, so the list must hold
  // each group together. Groups 5,5,8 give the calls (0, 2) and (2, 3); an empty list gives none.
  for (std::uint32_t start = 0; start < count;) {
    std::uint32_t end = start + 1;
    while (end < count && ListFile(end).group == ListFile(start).group) ++end;
    group(start, end);
    start = end;
  }
}

}  // namespace

std::vector<ListedFile> LookAtListedFiles(bool taggedGroupsOnly) {
  std::vector<ListedFile> files(Catalogue.DupCount);
  ForEachGroup(Catalogue.DupCount, [&](std::uint32_t start, std::uint32_t end) {
    bool tagged = !taggedGroupsOnly;
    for (std::uint32_t p = start; p < end && !tagged; ++p) tagged = Tagged(p);
    if (!tagged) return;
    for (std::uint32_t p = start; p < end; ++p) {
      files[p].present = DosLookAtLinks(BuildFilePath(ListFile(p)), files[p].facts);
    }
  });
  return files;
}

FreedFigures TaggedFigures(const std::vector<ListedFile>& files) {
  FreedFigures figures;
  const auto count = static_cast<std::uint32_t>(files.size());
  // A host file named in two groups (possible only in a NAME list) is
  // counted in each: the names are the list's, not the group's.
  std::map<FileKey, Names> all = NamesIn(files, 0, count);
  ForEachGroup(count, [&](std::uint32_t start, std::uint32_t end) {
    bool any = false;
    for (std::uint32_t p = start; p < end; ++p) {
      if (!Tagged(p)) continue;
      any = true;
      // Counts tagged entries even when they are not present; the bytes alone depend on the host's
      // facts.
      ++figures.files;
    }
    if (any) ++figures.groups;
  });
  for (const auto& [key, names] : all) {
    // With three links of which two are listed and tagged, 3 differs from 2 and nothing is added,
    // since the third name keeps the data on disk.
    if (names.tagged == names.listed && names.tagged > 0 && names.facts->links == names.listed) {
      figures.bytes += names.facts->size;
    }
  }
  return figures;
}

std::uint64_t ScannedReclaimableBytes() {
  std::uint64_t bytes = 0;
  std::uint64_t devices[32] = {};
  for (int drive = 0; drive < 32; ++drive) devices[drive] = DosDriveDevice(drive);
  std::vector<FileKey> seen;
  ForEachGroup(Catalogue.DupCount, [&](std::uint32_t start, std::uint32_t end) {
    seen.clear();
    std::uint64_t sum = 0;
    std::uint64_t largest = 0;
    for (std::uint32_t p = start; p < end; ++p) {
      const FileRecord& file = ListFile(p);
      // An unknown inode (0) is a file of its own.
      const std::uint64_t inode = file.found.inode;
      if (inode != 0) {
        // The device stands in the key rather than the drive, so one inode reached through two
        // drives of the same device counts once.
        const FileKey key{devices[FileDrive(file)], inode};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
      }
      const std::uint64_t size = file.found.size;  // a packed field: copied, never bound
      sum += size;
      largest = std::max(largest, size);
    }
    // The largest file stands for the copy kept: three separate files of 100 bytes add 200, and a
    // group of one adds 0.
    bytes += sum - largest;
  });
  return bytes;
}

void MarkNamesOfOneFile(const std::vector<ListedFile>& files) {
  ForEachGroup(static_cast<std::uint32_t>(files.size()), [&](std::uint32_t start,
                                                             std::uint32_t end) {
    const std::map<FileKey, Names> names = NamesIn(files, start, end);
    for (std::uint32_t p = start; p < end; ++p) {
      FileRecord& file = ListFile(p);
      // The presence test must come first: at() would throw for a key that NamesIn left out.
      // Entries not present lose the bit.
      const bool shared = files[p].present && names.at(KeyOf(files[p].facts)).listed > 1;
      file.flags =
          static_cast<std::uint16_t>(shared ? file.flags | kSharedBit : file.flags & ~kSharedBit);
    }
  });
}

void ForgetLoneSharedMarks() {
  using NameKey = std::pair<int, std::uint64_t>;  // drive, inode
  // A packed field: copied, never bound.
  const auto keyOf = [](const FileRecord& file) {
    const std::uint64_t inode = file.found.inode;
    return NameKey{FileDrive(file), inode};
  };
  std::map<NameKey, int> names;
  ForEachGroup(Catalogue.DupCount, [&](std::uint32_t start, std::uint32_t end) {
    // Counting is finished for the whole group before a bit is cleared. Of three marked names,
    // losing one leaves a count of 2 and both marks stay; losing two leaves 1 and the last mark
    // goes.
    names.clear();
    for (std::uint32_t p = start; p < end; ++p) {
      const FileRecord& file = ListFile(p);
      if (file.flags & kSharedBit) ++names[keyOf(file)];
    }
    for (std::uint32_t p = start; p < end; ++p) {
      FileRecord& file = ListFile(p);
      if ((file.flags & kSharedBit) != 0 && names[keyOf(file)] < 2) {
        file.flags = static_cast<std::uint16_t>(file.flags & ~kSharedBit);
      }
    }
  });
}

void FreedCounter::NameRemoved(const ListedFile& file) {
  ++names_;
  if (!file.present) return;
  std::uint64_t& removed = removed_[KeyOf(file.facts)];
  ++removed;
  // The link count must date from before the first removal of the file's names. One read again in
  // between would be lower, and the running count would no longer meet it.
  if (removed == file.facts.links) bytes_ += file.facts.size;
}

std::string FormatCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six
    // left and one with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string FormatFreedBytes(std::uint64_t bytes) {
  if (bytes < 10000) return FormatCount(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  std::uint64_t scale = 1000;
  for (const char* unit : kUnits) {
    // Rounds to the nearest unit before the limit is tested, so 9999500 becomes 10000 KB, fails
    // the test and comes out as "10 MB". The last unit takes a value of any size.
    const std::uint64_t value = (bytes + scale / 2) / scale;
    if (value < 10000 || unit == kUnits[4]) return FormatCount(value) + " " + unit;
    scale *= 1000;
  }
  return FormatCount(bytes) + " bytes";
}

}  // namespace vdx
