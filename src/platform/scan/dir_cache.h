// The directories listed so far: a tree of nodes, one per directory reached,
// and for each listed directory its table from short name to host name.
// Tables are 12 bytes an entry (the packed short name and a reference into
// the run-wide name registry), sorted by short name; a directory's table is
// rebuilt whenever it is listed again. Nodes stay for the whole run, so a node
// id names a directory path even while its table is being rebuilt.
#ifndef VDX_PLATFORM_SCAN_DIR_CACHE_H_
#define VDX_PLATFORM_SCAN_DIR_CACHE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/scan/short_names.h"

namespace vdx {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// A host time (st_mtim, st_ctim) to the nanosecond as one number:
// nanoseconds since the epoch. Times before 1678 or after 2262 do not fit
// and are held at the nearest end (the status-change time, which only the
// host's clock sets, is never out there).
inline std::int64_t NanoTime(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMostSeconds = kLast / kBillion - 1;
  if (seconds > kMostSeconds) return kLast;
  if (seconds < -kMostSeconds) return kFirst;
  return seconds * kBillion + nanoseconds;
}
// The whole seconds of a NanoTime, rounded down.
inline std::int64_t NanoTimeSeconds(std::int64_t nanoTime) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  const std::int64_t seconds = nanoTime / kBillion;
  return nanoTime % kBillion < 0 ? seconds - 1 : seconds;
}

// One host entry as a listing returns it, in listing order.
struct ListedEntry {
  ShortCode code = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // NanoTime of st_mtim
  std::int64_t ctimeNs = 0;  // NanoTime of st_ctim
  std::uint8_t attrib = 0;
  std::uint64_t inode = 0;
  // A regular file whose facts the listing left to be looked at later: its
  // size, times and inode are 0, and `attrib` lacks the read-only bit.
  bool factsLater = false;
};

// The mount a drive covers. Entries on another file system, and mount points
// of the same one (a bind mount has its parent's device number but a mount id
// of its own), are never listed.
struct DriveMount {
  dev_t device = 0;
  std::uint64_t mountId = 0;  // 0 when the host does not report mount ids
};

// Looks at an open file or directory: its device, mount and inode (and its
// modification time, in seconds when `mtime` is given and as a NanoTime when
// `mtimeNs` is). False, with errno set, when the host refuses.
bool IdentifyFd(int fd, DriveMount& mount, ino_t& inode, std::int64_t* mtime = nullptr,
                std::int64_t* mtimeNs = nullptr);

// True when the open directory `fd` lies on `mount` itself (not beyond a
// mount point inside it).
bool OnMount(int fd, const DriveMount& mount);

// What a listing asks statx for each entry (with STATX_MNT_ID for the mount).
inline constexpr unsigned kStatxEntryFacts =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
// True when an entry looked at with statx (STATX_MNT_ID asked for) lies on
// `mount` itself.
bool IsOnMount(const struct statx& stx, const DriveMount& mount);

// One host entry as read, before naming.
struct HostEntry {
  std::uint32_t nameOffset;
  std::uint16_t nameLength;  // a host name has at most 255 bytes
  std::uint8_t attrib;
  // A regular file not looked at (a listing that leaves the files' facts):
  // size, times and inode 0, and no read-only bit in `attrib`.
  bool factsLater;
  std::uint64_t size;    // 0 for a directory
  std::int64_t mtimeNs;  // NanoTime of st_mtim
  std::int64_t ctimeNs;  // NanoTime of st_ctim
  ino_t ino;
};
// Listings are held by the thousand while the walk comes.
static_assert(sizeof(HostEntry) == 40);

// The entries of one host directory: regular files and directories on the
// drive's mount, sorted by host name as raw bytes.
struct HostListing {
  std::string names;
  std::vector<HostEntry> entries;
  // The clusters the entries occupy, each rounded up (a directory at least
  // one), when `clusterBytes` is set before reading.
  std::uint64_t clusterBytes = 0;
  std::uint64_t clusters = 0;
  // The modification times of the directory itself and of its parent, when
  // the reader looked at them (a search shows them as "." and "..").
  bool dotTimes = false;
  std::int64_t selfMtime = 0;
  std::int64_t parentMtime = 0;
  std::string_view Name(const HostEntry& e) const {
    return std::string_view(names.data() + e.nameOffset, e.nameLength);
  }
};

// Reads the directory open as `dirFd` (which stays open and untouched):
// skips entries that vanish or cannot be looked at, links, devices, FIFOs,
// sockets and entries beyond `mount`. Safe on any thread. False, with errno
// set, when the directory cannot be opened or read.
// With `leaveFiles`, the entries the directory records as regular files are
// not looked at: they are listed with `factsLater` set (and count no
// clusters), for a scan that looks later at the few it needs.
bool ReadHostListing(int dirFd, const DriveMount& mount, HostListing& listing,
                     bool leaveFiles = false);

// Reads only the directories of `dirFd`, as ReadHostListing reads them
// (the same entries, in the same order), without looking at entries the
// directory records as files; `entries` is set to how many entries it holds
// in all. The listing's clusters are those of its directories alone. When
// `names` is given it views the names of all the entries, each followed by
// a NUL byte, until the thread lists another directory (to be read with
// ReadHostEntries later); it is empty when they could not all be had. With
// `leaveFiles`, the names of the entries the directory records as regular
// files are marked so that ReadHostEntries leaves them unlooked, as
// ReadHostListing does with `leaveFiles`.
bool ReadHostDirectories(int dirFd, const DriveMount& mount, HostListing& listing,
                         std::size_t& entries, std::string_view* names = nullptr,
                         bool leaveFiles = false);

// Reads the entries `names` of `dirFd` (as ReadHostDirectories gave them)
// as ReadHostListing reads a directory, without reading the directory
// itself: an entry made since is missing, one gone since is left out.
bool ReadHostEntries(int dirFd, const DriveMount& mount, std::string_view names,
                     HostListing& listing);

// Makes `out` one listing of `parts`, each a listing of some of a
// directory's entries in listing order (as ReadHostEntries gives them, for
// names no two parts share): their entries in listing order, and their
// clusters together. The parts stay as they were.
void MergeHostListings(const std::vector<HostListing>& parts, HostListing& out);

// A new node for the root of drive `drive`; its table is empty until listed.
std::uint32_t NewRootNode(int drive);

// The node of the entry `code` of directory `parent`, made on first use. The
// entry is not checked: opening the node fails when it is not a directory.
std::uint32_t ChildNode(std::uint32_t parent, ShortCode code);

std::uint32_t NodeParent(std::uint32_t node);  // kNoNode for a drive root
ShortCode NodeCode(std::uint32_t node);        // its short name in the parent
int NodeDrive(std::uint32_t node);
bool NodeListed(std::uint32_t node);

// Lists the directory open as `dirFd` (which stays open and untouched) as
// node `node`: reads the host entries, keeps regular files and directories on
// `mount` (skipping entries that vanish or cannot be looked at, and
// during a scan directories already listed elsewhere in it), names them in
// host-name byte order, and replaces the node's table. When `out` is not
// null it receives the entries in listing order. False, with errno set, when
// the directory cannot be opened or read; the old table then stays.
// `leaveFiles` as for ReadHostListing.
bool ListDirectory(std::uint32_t node, int dirFd, const DriveMount& mount,
                   std::vector<ListedEntry>* out, bool leaveFiles = false);
// The naming half of ListDirectory, for a listing read already (ahead, by
// the walk's workers).
void NameListing(std::uint32_t node, const DriveMount& mount, const HostListing& listing,
                 std::vector<ListedEntry>* out);

// One entry of a directory's table: its short name, packed as two words so
// that an entry takes 12 bytes, and how to find its host name again.
struct TableEntry {
  std::uint32_t codeLow;
  std::uint32_t codeHigh;
  NameRef name;
  ShortCode code() const { return (static_cast<ShortCode>(codeHigh) << 32) | codeLow; }
};
static_assert(sizeof(TableEntry) == 12);

// A directory's table. Tables are cut from a block store rather than
// allocated one by one: a scan makes one for every directory while the
// workers' listings come and go around them, and thousands of small tables
// left among freed listings would keep most of the heap's pages resident.
// Any thread.
struct TableFree {
  void operator()(TableEntry* table) const;
};
using TablePtr = std::unique_ptr<TableEntry[], TableFree>;
TablePtr NewTable(std::size_t count);

// The packed entries of a listing named ahead, from a block store of their
// own: listings named ahead go away in the order they were made.
struct PackedFree {
  void operator()(std::uint8_t* bytes) const;
};
using PackedBytes = std::unique_ptr<std::uint8_t[], PackedFree>;

// ---- Naming ahead of the walk ----
// During a scan another thread may name the listings the walk will take, in
// the walk's order, while the walk runs behind it. That thread then owns the
// naming state (the name registry and the scan's set of listed
// directories): until it has ended, no other thread calls NameListing,
// ListDirectory, NameAhead, MarkNaming or RollBackNaming. The walk only
// installs what was handed to it and reads tables and host names, which
// never move once made.

// A listing named ahead: what NameListing would have made of it, not yet
// any node's.
struct NamedListing {
  // Its entries in listing order, packed to a few bytes each (a whole tree
  // may wait named for the walk): see UnpackNamed.
  PackedBytes packed;
  std::uint32_t entryCount = 0;
  TablePtr table;
  std::uint32_t count = 0;
  // Stands for the node in the scan's set of listed directories.
  std::uint32_t owner = kNoNode;
  bool dotTimes = false;
  std::int64_t selfMtime = 0;
  std::int64_t parentMtime = 0;
};

// Names a listing as NameListing would name it for a directory listed now,
// touching no node. `keptDirs` receives the indices in `listing.entries` of
// the directories that are part of the result, in order.
void NameAhead(const DriveMount& mount, const HostListing& listing, NamedListing& out,
               std::vector<std::uint32_t>& keptDirs);
// The entries of a listing named ahead, in listing order (before
// InstallNamed takes its table).
void UnpackNamed(const NamedListing& named, std::vector<ListedEntry>& out);
// Makes a listing named ahead the node's table.
void InstallNamed(std::uint32_t node, NamedListing& named);

// A point in the naming's history (names given and directories recorded as
// listed), and the way back to it: what was named since is forgotten.
struct NamingMark {
  ShortNameRegistry::Mark names;
  std::uint64_t listing = 0;
};
NamingMark MarkNaming();
void RollBackNaming(const NamingMark& mark);

// Gives the naming state to the thread `owner` (a naming thread just
// started, before it can name anything), or back to the main thread with
// no id. Main thread only. From then on NameListing, ListDirectory,
// NameAhead, MarkNaming and RollBackNaming end the program, as a fault of
// its own, when called on another thread than the owner.
void HandNamingTo(std::thread::id owner = {});

// Looks up `code` in the node's table (which must have been listed). On
// success `host` views the host name, valid until the next call into this
// module or the registry.
bool FindEntry(std::uint32_t node, ShortCode code, std::string_view& host);
// The same lookup for any thread while no directory is being listed: a host
// name kept inline is written to `buffer`, the others are viewed in place.
bool FindEntry(std::uint32_t node, ShortCode code, std::string_view& host, InlineName& buffer);

// The short name of the entry with host name `host` (a linear search; for
// start-up only). False when no entry has it.
bool FindEntryByHostName(std::uint32_t node, std::string_view host, ShortCode& code);

// Drops an entry from the node's table (after it was deleted on the host).
void RemoveEntry(std::uint32_t node, ShortCode code);

// Scan bookkeeping: between BeginScanListing and EndScanListing, a directory
// (device, inode) appears in at most one listing position.
void BeginScanListing();
void MarkScanned(dev_t device, ino_t inode);  // e.g. the drive roots
void EndScanListing();

// After a scan: frees what only giving names needs (the registry's lookup
// tables); it is made again when a directory is next listed.
void ReleaseNamingTables();

// Bytes held by tables, nodes and the name registry.
std::size_t DirCacheMemoryBytes();
// Bytes held by the name tables alone (tables and registry, not the nodes).
std::size_t NameTableBytes();

// Forgets every node, table and short name (a fresh run).
void ResetDirCache();

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_DIR_CACHE_H_
