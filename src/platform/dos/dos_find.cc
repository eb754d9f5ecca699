// Directory searches (find first/next) and scans.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_state.h"
#include "platform/host/process.h"
#include "platform/host/scan_filters.h"
#include "platform/scan/dir_workers.h"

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

void PackDateTime(std::int64_t mtime, std::uint16_t& date, std::uint16_t& time, PackedTime& last) {
  if (last.valid && last.mtime == mtime) {
    date = last.date;
    time = last.time;
    return;
  }
  PackLocalTime(mtime, date, time);
  last = PackedTime{true, mtime, date, time};
}

namespace {

// The scan's side of the searches, from DosBeginScan (or DosReadAhead) to
// DosEndScan; main thread only.
struct ScanSearches {
  bool scanning = false;
  bool earlyReadAhead = false;  // begun before the scan that will use it
  bool leaveFiles = false;      // see DosScanLeavesFiles
  std::uint32_t readAheadDrives = 0;
  // The listing a search reads while the naming runs ahead, or takes as read
  // ahead: kept from search to search for its room.
  HostListing ahead;
};
ScanSearches g_scan;

// What the read-ahead needs to know of the directory `node` the walk lists:
// its parent, its host name and (the walk stands in it) its inode.
struct AheadKey {
  std::uint32_t parent;
  std::string_view host;
  ino_t inode;
};

bool KeyOf(std::uint32_t node, AheadKey& key) {
  if (!g_scan.scanning || g_scan.readAheadDrives == 0) return false;
  key.parent = NodeParent(node);
  if (key.parent != kNoNode && !FindEntry(key.parent, NodeCode(node), key.host)) return false;
  const Drive& drive = Dos().drives[NodeDrive(node)];
  key.inode = drive.cwd.empty() || drive.cwd.back().node != node ? 0 : drive.cwd.back().inode;
  return true;
}

// During a scan, the directory's listing as the workers read it ahead.
bool TakeAhead(std::uint32_t node, HostListing& listing) {
  AheadKey key;
  return KeyOf(node, key) && TakeReadAhead(node, key.parent, key.host, key.inode, listing);
}

// During a scan, the directory's listing as named ahead.
bool TakeAheadNamed(std::uint32_t node, NamedListing& named) {
  AheadKey key;
  return KeyOf(node, key) && TakeNamed(node, key.parent, key.host, key.inode, named);
}

// The scan's bookkeeping of listed directories, with the drive roots in it.
void BeginListing() {
  BeginScanListing();
  for (const Drive& drive : Dos().drives) {
    if (drive.mapped) MarkScanned(drive.mount.device, drive.inode);
  }
}

// Reads the drives ahead and names their listings ahead: the scan's
// bookkeeping must have begun.
void BeginReadAhead(std::uint32_t drives) {
  std::vector<ReadAheadDrive> list;
  for (int d = 0; d < kDriveCount; ++d) {
    if ((drives >> d & 1) != 0 && MappedDrive(d) != nullptr) list.push_back(ReadAheadOf(d));
  }
  g_scan.readAheadDrives = drives;
  // The walk's progress meter wants the drives' counts as soon as they can
  // be had; where nobody sees it (a backend that shows no screen), the
  // counts wait for the walk, and every file is looked at once, not twice.
  StartReadAhead(list, true, true, ScreenUnseen(), g_scan.leaveFiles);
}

}  // namespace

struct FindRecord::Search {
  // The entries to report: "." and ".." first when wanted, then `entries`.
  struct Dot {
    const char* name;
    std::int64_t mtime;
  };
  Dot dots[2];
  std::size_t dotCount = 0;
  std::vector<ListedEntry> entries;
  std::size_t next = 0;
  // During a scan with --exclude patterns: the directory searched, and its
  // host path below the drive's directory followed by '/' (empty for the
  // drive's root), to which each entry's host name is added to match them.
  bool matchExcludes = false;
  std::uint32_t node = kNoNode;
  std::string relativeDir;
  PackedTime lastTime;
};

namespace {

void Fill(FindRecord& found, const ListedEntry& entry, PackedTime& last) {
  found.attrib = entry.attrib;
  found.size = entry.size;
  found.inode = entry.inode;
  found.stamp = FileStamp{entry.mtimeNs, entry.ctimeNs};
  found.factsLater = entry.factsLater;
  if (entry.factsLater) {
    found.date = 0;
    found.time = 0;
  } else {
    PackDateTime(NanoTimeSeconds(entry.mtimeNs), found.date, found.time, last);
  }
  DecodeShortName(entry.code, found.name);
}

// The host path of directory `node` below its drive's directory, with a
// trailing '/' (empty for the root); false when a name cannot be found.
bool RelativeDirPath(std::uint32_t node, std::string& path) {
  std::vector<std::string_view> names;
  for (std::uint32_t at = node; NodeParent(at) != kNoNode; at = NodeParent(at)) {
    std::string_view host;
    if (!FindEntry(NodeParent(at), NodeCode(at), host)) return false;
    names.push_back(host);
  }
  path.clear();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += *it;
    path += '/';
  }
  return true;
}

bool EntryExcluded(const FindRecord::Search& search, const ListedEntry& entry) {
  if (!search.matchExcludes) return false;
  std::string_view host;
  if (!FindEntry(search.node, entry.code, host)) return false;
  return PathExcluded(PlatformScanFilters(), search.relativeDir + std::string(host));
}

void FillDot(FindRecord& found, const FindRecord::Search::Dot& dot, PackedTime& last) {
  found.attrib = kAttrDirectory;
  found.size = 0;
  found.inode = 0;
  found.stamp = FileStamp{};
  found.factsLater = false;
  PackDateTime(dot.mtime, found.date, found.time, last);
  std::strcpy(found.name, dot.name);
}

// "." or "..", with the time the read-ahead saw when there is one.
void DotEntry(int fd, const char* name, const std::int64_t* known, FindRecord::Search& search) {
  std::int64_t mtime;
  if (known != nullptr) {
    mtime = *known;
  } else {
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    mtime = st.st_mtim.tv_sec;
  }
  search.dots[search.dotCount++] = FindRecord::Search::Dot{name, mtime};
}

}  // namespace

void SettleNamingAhead() {
  if (!NamingAheadRunning()) return;
  SettleNaming();
  // Begun for a scan that has not begun yet: what is listed now is listed
  // outside it.
  if (!g_scan.scanning) EndScanListing();
}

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

  // The scan's own searches may leave the files' facts for later.
  const bool leaveFiles = g_scan.scanning && g_scan.leaveFiles;
  auto search = std::make_shared<FindRecord::Search>();
  std::vector<ListedEntry>& listed = search->entries;
  const DriveMount& mount = Dos().drives[drive].mount;
  // The times of "." and ".." when the read-ahead looked at them.
  bool dotTimes = false;
  std::int64_t dotTime[2] = {0, 0};
  NamedListing named;
  HostListing& ahead = g_scan.ahead;
  if (TakeAheadNamed(node, named)) {
    UnpackNamed(named, listed);
    InstallNamed(node, named);
    dotTimes = named.dotTimes;
    dotTime[0] = named.selfMtime;
    dotTime[1] = named.parentMtime;
  } else if (NamingAheadRunning()) {
    // Not as named ahead: read here, and only what was read is named (a
    // directory the workers could not read either names nothing, and the
    // naming ahead goes on).
    if (!ReadHostListing(fd, mount, ahead, leaveFiles)) return FailErrno(errno);
    SettleNamingAhead();
    NameListing(node, mount, ahead, &listed);
    if (ahead.entries.capacity() > kKeptEntries) ahead = HostListing();
  } else if (TakeAhead(node, ahead)) {
    NameListing(node, mount, ahead, &listed);
    dotTimes = ahead.dotTimes;
    dotTime[0] = ahead.selfMtime;
    dotTime[1] = ahead.parentMtime;
    if (ahead.entries.capacity() > kKeptEntries) ahead = HostListing();
  } else if (!ListDirectory(node, fd, mount, &listed, leaveFiles)) {
    return FailErrno(errno);
  }

  Pattern p = MakePattern(last);
  if (!p.valid) return FailWith(DosError::kNotFound);
  if (NodeParent(node) != kNoNode && (attrMask & kAttrDirectory) != 0) {
    if (p.matchesAll || p.literal == ".")
      DotEntry(fd, ".", dotTimes ? &dotTime[0] : nullptr, *search);
    if (p.matchesAll || p.literal == "..")
      DotEntry(fd, "..", dotTimes ? &dotTime[1] : nullptr, *search);
  }
  const bool allWanted =
      p.matchesAll && (attrMask & (kAttrHidden | kAttrSystem | kAttrDirectory)) ==
                          (kAttrHidden | kAttrSystem | kAttrDirectory);
  if (!allWanted) {
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [&](const ListedEntry& e) {
                                  return !AttributesWanted(e.attrib, attrMask) ||
                                         !(p.matchesAll || Matches(p, e.code));
                                }),
                 listed.end());
  }
  if (search->dotCount == 0 && listed.empty()) return FailWith(DosError::kNotFound);
  if (g_scan.scanning && !PlatformScanFilters().excludes.empty()) {
    search->node = node;
    search->matchExcludes = RelativeDirPath(node, search->relativeDir);
  }
  found.search = std::move(search);
  return DosFindNext(found);
}

bool DosFindNext(FindRecord& found) {
  FindRecord::Search* search = found.search.get();
  if (search == nullptr || search->next >= search->dotCount + search->entries.size()) {
    found.search.reset();
    return FailWith(DosError::kNotFound);
  }
  const std::size_t at = search->next++;
  found.excluded = false;
  if (at < search->dotCount) {
    FillDot(found, search->dots[at], search->lastTime);
  } else {
    const ListedEntry& entry = search->entries[at - search->dotCount];
    Fill(found, entry, search->lastTime);
    found.excluded = EntryExcluded(*search, entry);
  }
  return true;
}

void DosReadAhead(std::uint32_t drives) {
  // The scan follows at once, with nothing listed before it: its listings
  // are named ahead as well.
  SettleNamingAhead();
  BeginListing();
  BeginReadAhead(drives);
  g_scan.earlyReadAhead = true;
}

void DosBeginScan(std::uint32_t drives) {
  // The tree may have changed since the last scan: directories are opened
  // afresh, and listed afresh unless the workers began at start-up, for
  // this very scan.
  DropDirFdCache();
  const bool early =
      g_scan.earlyReadAhead && g_scan.readAheadDrives == drives && ReadAheadRunning();
  g_scan.earlyReadAhead = false;
  // Names given ahead since start-up stand only when nothing was listed
  // since (the bookkeeping then began with them).
  if (!early || !NamingAheadRunning()) {
    SettleNamingAhead();
    BeginListing();
  }
  if (!early) BeginReadAhead(drives);
  // The workers began at start-up for this scan: the walk lets them get
  // ahead, which costs it no time (it then only takes what was named) and
  // keeps their memory and the walk's from adding up.
  if (early) AwaitNamingLead();
  g_scan.scanning = true;
}

void DosEndScan() {
  // A scan that stopped early leaves the names the walk gave, no more.
  SettleNaming();
  g_scan.scanning = false;
  g_scan.readAheadDrives = 0;
  StopReadAhead();
  EndScanListing();
  ReleaseNamingTables();
}

bool DosScanning() { return g_scan.scanning; }

void DosScanLeavesFiles(bool leave) { g_scan.leaveFiles = leave; }

void ResetScanSearches() { g_scan = ScanSearches{}; }

}  // namespace vdx
