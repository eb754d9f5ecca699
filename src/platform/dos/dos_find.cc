// Directory searches (find first/next) and scans.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dir_workers.h"
#include "platform/dos/dos_state.h"

namespace vdx {
namespace {

constexpr char kAny = '?';
// Entries the buffers of a directory search keep for the next one.
constexpr std::size_t kKeptEntries = 4096;

// A search pattern in the blank-padded 8 + 3 form: '*' has become '?' up to
// the end of its part, and '?' also matches the padding, so "A?" matches "A"
// and "AB" but not "ABC".
struct Pattern {
  char symbols[11];
  bool valid = false;
  bool matchesAll = false;
  std::string_view literal;  // the pattern text, for "." and ".."
};

Pattern MakePattern(std::string_view text) {
  Pattern p;
  p.literal = text;
  std::memset(p.symbols, ' ', sizeof p.symbols);
  std::size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (text.empty() || ext.find('.') != std::string_view::npos) return p;
  auto fill = [](std::string_view part, char* out, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      char c = part[i];
      if (c == '*') {
        std::memset(out + i, kAny, width - i);
        return;
      }
      out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  };
  fill(name, p.symbols, 8);
  fill(ext, p.symbols + 8, 3);
  p.valid = true;
  p.matchesAll = std::string_view(p.symbols, 11) == "???????????";
  return p;
}

bool Matches(const Pattern& p, ShortCode code) {
  char name[13];
  std::size_t len = DecodeShortName(code, name);
  char padded[11];
  std::memset(padded, ' ', sizeof padded);
  std::size_t i = 0;
  for (; i < len && name[i] != '.'; ++i) padded[i] = name[i];
  if (i < len) std::memcpy(padded + 8, name + i + 1, len - i - 1);
  for (int k = 0; k < 11; ++k) {
    if (p.symbols[k] != kAny && p.symbols[k] != padded[k]) return false;
  }
  return true;
}

// Hidden, system and directory entries only when asked for.
bool AttributesWanted(std::uint8_t attrib, std::uint8_t mask) {
  return (attrib & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

}  // namespace

void PackLocalTime(std::int64_t mtime, std::uint16_t& date, std::uint16_t& time) {
  time_t t = static_cast<time_t>(mtime);
  struct tm local;
  bool ok = localtime_r(&t, &local) != nullptr;
  int year = ok ? local.tm_year + 1900 : 1980;
  if (!ok || year < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (year > 2107) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date =
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (sec / 2));
}

namespace {

void PackDateTime(std::int64_t mtime, std::uint16_t& date, std::uint16_t& time) {
  // The entries of a directory mostly share a few modification times: the
  // last one packed is kept rather than converted again.
  struct Last {
    bool valid = false;
    std::int64_t mtime = 0;
    std::uint16_t date = 0, time = 0;
  };
  thread_local Last last;
  if (last.valid && last.mtime == mtime) {
    date = last.date;
    time = last.time;
    return;
  }
  PackLocalTime(mtime, date, time);
  last = Last{true, mtime, date, time};
}

}  // namespace

namespace {

bool g_scanning = false;
bool g_earlyReadAhead = false;  // begun before the scan that will use it
std::uint32_t g_readAheadDrives = 0;

// During a scan, the directory's listing as the workers read it ahead.
bool TakeAhead(std::uint32_t node, HostListing& listing) {
  if (!g_scanning || g_readAheadDrives == 0) return false;
  const std::uint32_t parent = NodeParent(node);
  std::string_view host;
  if (parent != kNoNode && !FindEntry(parent, NodeCode(node), host)) return false;
  // The walk stands in the directory it lists: its inode is known.
  const Drive& drive = Dos().drives[NodeDrive(node)];
  const ino_t inode =
      drive.cwd.empty() || drive.cwd.back().node != node ? 0 : drive.cwd.back().inode;
  return TakeReadAhead(node, parent, host, inode, listing);
}

void BeginReadAhead(std::uint32_t drives) {
  std::vector<ReadAheadDrive> list;
  for (int d = 0; d < kDriveCount; ++d) {
    if ((drives >> d & 1) != 0 && MappedDrive(d) != nullptr) list.push_back(ReadAheadOf(d));
  }
  g_readAheadDrives = drives;
  StartReadAhead(list, true);
}

}  // namespace

struct FindRecord::Search {
  // Entries still to report; "." and ".." have code 0 and their name here.
  struct Item {
    ListedEntry entry;
    const char* dots = nullptr;
  };
  std::vector<Item> items;
  std::size_t next = 0;
};

namespace {

void Fill(FindRecord& found, const FindRecord::Search::Item& item) {
  found.attrib = item.entry.attrib;
  found.size = item.entry.size;
  found.inode = item.entry.inode;
  PackDateTime(item.entry.mtime, found.date, found.time);
  if (item.dots != nullptr) {
    std::strcpy(found.name, item.dots);
  } else {
    DecodeShortName(item.entry.code, found.name);
  }
}

bool DotEntry(int fd, const char* name, FindRecord::Search& search) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FindRecord::Search::Item item;
  item.entry.attrib = kAttrDirectory;
  item.entry.mtime = st.st_mtim.tv_sec;
  item.dots = name;
  search.items.push_back(item);
  return true;
}

}  // namespace

bool DosFindFirst(std::string_view pattern, std::uint8_t attrMask, FindRecord& found) {
  found.search.reset();
  std::size_t split = pattern.find_last_of("\\/");
  std::string_view dirPart, last;
  if (split != std::string_view::npos) {
    dirPart = pattern.substr(0, split + 1);
    last = pattern.substr(split + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dirPart = pattern.substr(0, 2);
    last = pattern.substr(2);
  } else {
    last = pattern;
  }

  int drive;
  std::uint32_t node;
  if (!ResolveDirectory(dirPart, drive, node)) return false;
  int fd = NodeFd(node);
  if (fd < 0) return FailErrno(errno);

  static std::vector<ListedEntry> listed;
  static HostListing ahead;
  const DriveMount& mount = Dos().drives[drive].mount;
  if (TakeAhead(node, ahead)) {
    NameListing(node, mount, ahead, &listed);
    if (ahead.entries.capacity() > kKeptEntries) ahead = HostListing();
  } else if (!ListDirectory(node, fd, mount, &listed)) {
    return FailErrno(errno);
  }

  Pattern p = MakePattern(last);
  if (!p.valid) return FailWith(DosError::kNotFound);
  auto search = std::make_shared<FindRecord::Search>();
  if (NodeParent(node) != kNoNode && (attrMask & kAttrDirectory) != 0) {
    if (p.matchesAll || p.literal == ".") DotEntry(fd, ".", *search);
    if (p.matchesAll || p.literal == "..") DotEntry(fd, "..", *search);
  }
  if (p.matchesAll) search->items.reserve(search->items.size() + listed.size());
  for (const ListedEntry& e : listed) {
    if (AttributesWanted(e.attrib, attrMask) && (p.matchesAll || Matches(p, e.code))) {
      search->items.push_back(FindRecord::Search::Item{e, nullptr});
    }
  }
  // A large directory's buffers are not kept for the rest of the run.
  if (listed.capacity() > kKeptEntries) std::vector<ListedEntry>().swap(listed);
  if (search->items.empty()) return FailWith(DosError::kNotFound);
  found.search = std::move(search);
  return DosFindNext(found);
}

bool DosFindNext(FindRecord& found) {
  FindRecord::Search* search = found.search.get();
  if (search == nullptr || search->next >= search->items.size()) {
    found.search.reset();
    return FailWith(DosError::kNotFound);
  }
  Fill(found, search->items[search->next++]);
  return true;
}

void DosReadAhead(std::uint32_t drives) {
  BeginReadAhead(drives);
  g_earlyReadAhead = true;
}

void DosBeginScan(std::uint32_t drives) {
  // The tree may have changed since the last scan: directories are opened
  // afresh, and listed afresh unless the workers began at start-up, for
  // this very scan.
  DropDirFdCache();
  BeginScanListing();
  for (const Drive& drive : Dos().drives) {
    if (drive.mapped) MarkScanned(drive.mount.device, drive.inode);
  }
  if (!g_earlyReadAhead || g_readAheadDrives != drives || !ReadAheadRunning()) {
    BeginReadAhead(drives);
  }
  g_earlyReadAhead = false;
  g_scanning = true;
}

void DosEndScan() {
  g_scanning = false;
  g_readAheadDrives = 0;
  StopReadAhead();
  EndScanListing();
}

bool DosScanning() { return g_scanning; }

}  // namespace vdx
