#include "platform/scan/dir_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/host_files.h"
#include "platform/scan/attributes.h"
#include "platform/scan/block_store.h"
#include "platform/scan/mix.h"
#include "platform/scan/varint.h"

namespace vdx {
namespace {

struct Node {
  ShortCode code = 0;
  std::uint32_t parent = kNoNode;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  // Stands for the node in the scan's set of listed directories: its own id,
  // or the key its listing was named ahead under.
  std::uint32_t owner = kNoNode;
  TablePtr table;
  std::uint8_t drive = 0;
  bool listed = false;
};

std::uint64_t ChildHash(std::uint32_t parent, ShortCode code) {
  return Mix(code ^ (static_cast<std::uint64_t>(parent) * 0x9E3779B97F4A7C15ull));
}

// The directories a scan has listed, by device and inode, each with the
// listing that holds it: the node listed and the number of that listing (so
// that two entries of one listing that are the same directory keep only the
// first). One array, open addressing, at most seven eighths full, 24 bytes a
// directory; devices go by their place in a short list, as a scan covers few
// file systems.
class SeenSet {
 public:
  struct Slot {
    std::uint64_t ino;
    std::uint32_t device;  // place in devices_ + 1; 0 for an empty slot
    std::uint32_t owner;
    std::uint64_t listing;
  };

  // The directory's slot, and whether it was just made with owner and listing.
  std::pair<Slot*, bool> TryEmplace(dev_t dev, ino_t ino, std::uint32_t owner,
                                    std::uint64_t listing) {
    if ((count_ + 1) * 8 > slots_.size() * 7) Grow();
    const std::uint32_t device = DeviceNumber(dev);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(device, ino) & mask;
    for (; slots_[i].device != 0; i = (i + 1) & mask) {
      if (slots_[i].device == device && slots_[i].ino == ino) return {&slots_[i], false};
    }
    slots_[i] = Slot{static_cast<std::uint64_t>(ino), device, owner, listing};
    ++count_;
    return {&slots_[i], true};
  }

  // Takes out every directory for which drop(slot) is true.
  template <class Drop>
  void EraseIf(Drop drop) {
    Rebuild(slots_.size(), drop);
  }

 private:
  static std::uint64_t Hash(std::uint32_t device, std::uint64_t ino) {
    return Mix(ino ^ (static_cast<std::uint64_t>(device) << 56));
  }
  std::uint32_t DeviceNumber(dev_t dev) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      if (devices_[i] == dev) return static_cast<std::uint32_t>(i + 1);
    }
    devices_.push_back(dev);
    return static_cast<std::uint32_t>(devices_.size());
  }
  void Place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(slot.device, slot.ino) & mask;
    while (slots_[i].device != 0) i = (i + 1) & mask;
    slots_[i] = slot;
    ++count_;
  }
  void Grow() {
    Rebuild(slots_.empty() ? 1024 : slots_.size() * 2, [](const Slot&) { return false; });
  }
  // Places again, in `size` slots, every directory that drop(slot) keeps.
  template <class Drop>
  void Rebuild(std::size_t size, Drop drop) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot{});
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.device != 0 && !drop(slot)) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::vector<dev_t> devices_;
};
static_assert(sizeof(SeenSet::Slot) == 24);

// Entries of scratch (sort keys, named entries) a thread keeps for its next
// listing.
constexpr std::size_t kKeptScratch = 4096;

// An entry's place in the listing order: the first eight bytes of its host
// name as a big-endian number (zero-padded; names hold no NUL bytes, so a
// shorter name sorts first as in byte order) and its index as read.
struct SortKey {
  std::uint64_t prefix;
  std::uint32_t index;
};

std::uint64_t NamePrefix(std::string_view name) {
  std::uint64_t prefix = 0;
  std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i)
    prefix |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * i);
  return prefix;
}

struct Cache {
  // A deque, not a vector: nodes never move, and a tree of many directories
  // grows its nodes without holding them twice while they are copied.
  std::deque<Node> nodes;
  std::vector<std::uint32_t> childSlots;  // node id + 1, 0 = empty
  std::size_t childCount = 0;
  ShortNameRegistry names;

  bool scanning = false;
  std::uint64_t listingNumber = 0;
  // Keys for listings named ahead, apart from every node id.
  std::uint32_t nextAheadOwner = 0x80000000u;
  std::unique_ptr<SeenSet> seen = std::make_unique<SeenSet>();

  // Reused by every listing.
  HostListing host;
  std::vector<TableEntry> built;
  // The host name FindEntry viewed last, when it is kept inline: valid until
  // the next call into this module.
  InlineName foundName;
};

BlockStore& TableBlocks() {
  static BlockStore* store = new BlockStore(std::size_t{384} * 1024);
  return *store;
}

BlockStore& PackedBlocks() {
  static BlockStore* store = new BlockStore(std::size_t{128} * 1024);
  return *store;
}

Cache& C() {
  static Cache* cache = new Cache();
  return *cache;
}

// The thread that owns the naming state while a naming thread has it; no id
// while it is the main thread's.
std::atomic<std::thread::id> g_namingOwner{};

// The naming state is used on the thread that owns it, or the program ends
// here rather than give names on two threads at once.
void CheckNamingOwner() {
  const std::thread::id owner = g_namingOwner.load(std::memory_order_relaxed);
  if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
    std::fputs("vdx: the short names were given on a thread that does not own them\n", stderr);
    std::abort();
  }
}

}  // namespace

TablePtr NewTable(std::size_t count) {
  return TablePtr(static_cast<TableEntry*>(
      TableBlocks().Allocate(std::max<std::size_t>(count, 1) * sizeof(TableEntry))));
}

void TableFree::operator()(TableEntry* table) const { TableBlocks().Free(table); }

void PackedFree::operator()(std::uint8_t* bytes) const { PackedBlocks().Free(bytes); }

namespace {

void PlaceChild(Cache& c, std::uint32_t id) {
  std::size_t mask = c.childSlots.size() - 1;
  std::size_t i = ChildHash(c.nodes[id].parent, c.nodes[id].code) & mask;
  while (c.childSlots[i] != 0) i = (i + 1) & mask;
  c.childSlots[i] = id + 1;
}

std::uint8_t AttributesOf(mode_t mode, std::string_view name) {
  std::uint8_t attrib = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
  if ((mode & S_IWUSR) == 0) attrib |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attrib |= kAttrHidden;
  return attrib;
}

// True when an entry lies on the mount.
bool EntryOnMount(const HostDirEntry& entry, const DriveMount& mount) {
  if (entry.device != mount.device) return false;
  return mount.mountId == 0 || entry.mountId == 0 || entry.mountId == mount.mountId;
}

// What a thread's read scratch keeps between listings: enough for most
// directories, little beside the listings held for the walk.
constexpr std::size_t kKeptReadEntries = 1024;
constexpr std::size_t kKeptReadNames = 32 * 1024;

// What a listing reads for each entry.
struct UnsortedRead {
  HostListing* listing;
  const DriveMount* mount;
  std::uint64_t clusterBytes;
  bool directoriesOnly;
  bool leaveFiles;        // regular files are listed without their facts
  std::string* allNames;  // every entry's name, each followed by a NUL byte
  std::size_t named;      // how many are in `allNames`
};

// How a listing reads its directory.
enum class ReadWay { kWhole, kDirectories, kNamed };

// Looks at the entries `named` of `dirFd` but those marked as regular files
// left unlooked (a leading '/'), which are passed on as such.
bool LookAtNamed(HostFiles& files, int dirFd, std::string_view named, const HostDirVisit& visit) {
  if (named.find('/') == std::string_view::npos) return files.LookAtEntries(dirFd, named, visit);
  thread_local std::string looked;
  looked.clear();
  for (std::string_view rest = named; !rest.empty();) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (name.empty() || name[0] != '/') {
      looked.append(name);
      looked.push_back('\0');
      continue;
    }
    HostDirEntry entry;
    entry.name = name.substr(1);
    entry.mode = S_IFREG;
    entry.lookedAt = false;
    visit(entry);
  }
  const bool ok = files.LookAtEntries(dirFd, looked, visit);
  if (looked.capacity() > kKeptReadNames) std::string().swap(looked);
  return ok;
}

// The entries of `dirFd` in the order the directory returns them, into
// `listing`: all of them; or only its directories, `entries` set to how many
// entries it holds and `names` (when given) viewing all their names, each
// followed by a NUL byte, until the thread's next listing (empty when the
// host did not pass all of them on); or the entries `named` alone, without
// reading the directory. With `leaveFiles`, the entries the directory
// records as regular files are not looked at (they come with `factsLater`),
// and in `names` each of their names begins with a '/' (which no name
// holds), so that a read of them by name leaves them too.
bool ReadUnsorted(int dirFd, const DriveMount& mount, HostListing& listing, ReadWay way,
                  bool leaveFiles, std::size_t* entries = nullptr,
                  std::string_view* names = nullptr, std::string_view named = {}) {
  listing.names.clear();
  listing.entries.clear();
  listing.clusters = 0;
  listing.dotTimes = false;
  // Gathered in the thread's own room, which the caller views until the
  // thread's next listing.
  thread_local std::string gathered;
  std::string* allNames = way == ReadWay::kDirectories && names != nullptr ? &gathered : nullptr;
  if (names != nullptr) *names = {};
  if (gathered.capacity() > kKeptReadNames) std::string().swap(gathered);
  gathered.clear();
  UnsortedRead read{&listing, &mount, listing.clusterBytes == 0 ? 1 : listing.clusterBytes,
                    way == ReadWay::kDirectories,
                    // A read by name leaves the names marked as left.
                    leaveFiles || way == ReadWay::kNamed, allNames, 0};
  // One reference: the visit is kept inside the std::function, not on the heap.
  const HostDirVisit visit = [&read](const HostDirEntry& entry) {
    if (read.allNames != nullptr) {
      if (read.leaveFiles && !entry.lookedAt && S_ISREG(entry.mode)) read.allNames->push_back('/');
      read.allNames->append(entry.name);
      read.allNames->push_back('\0');
      ++read.named;
    }
    HostListing& listing = *read.listing;
    HostEntry e;
    e.nameOffset = static_cast<std::uint32_t>(listing.names.size());
    e.nameLength = static_cast<std::uint32_t>(entry.name.size());
    if (!entry.lookedAt) {
      // A regular file as the directory records it, left for later: whether
      // it is still one, and on the mount, is seen when it is looked at.
      if (!read.leaveFiles || read.directoriesOnly || !S_ISREG(entry.mode)) return;
      e.attrib = AttributesOf(S_IFREG | S_IWUSR, entry.name);
      e.factsLater = true;
      e.size = 0;
      e.mtimeNs = 0;
      e.ctimeNs = 0;
      e.ino = 0;
      listing.names.append(entry.name);
      listing.entries.push_back(e);
      return;
    }
    // Links, devices, FIFOs, sockets and whatever lies beyond a mount point
    // are skipped.
    if (!S_ISREG(entry.mode) && !S_ISDIR(entry.mode)) return;
    if (read.directoriesOnly && !S_ISDIR(entry.mode)) return;
    if (!EntryOnMount(entry, *read.mount)) return;
    e.factsLater = false;
    e.size = S_ISREG(entry.mode) ? entry.size : 0;
    e.mtimeNs = NanoTime(entry.mtime, entry.mtimeNsec);
    e.ctimeNs = NanoTime(entry.ctime, entry.ctimeNsec);
    e.ino = entry.inode;
    e.attrib = AttributesOf(entry.mode, entry.name);
    const std::uint64_t clusters = (entry.size + read.clusterBytes - 1) / read.clusterBytes;
    listing.clusters += S_ISDIR(entry.mode) && clusters == 0 ? 1 : clusters;
    listing.names.append(entry.name);
    listing.entries.push_back(e);
  };
  HostFiles& files = ActiveHostFiles();
  switch (way) {
    case ReadWay::kWhole:
      return leaveFiles ? files.ListDirectoryLeavingFiles(dirFd, visit)
                        : files.ListDirectory(dirFd, visit);
    case ReadWay::kNamed:
      return LookAtNamed(files, dirFd, named, visit);
    case ReadWay::kDirectories:
      break;
  }
  const bool ok = files.ListDirectories(dirFd, visit, *entries);
  // With an entry missing (one that vanished, or a host that passes on the
  // directories alone) the names are not the whole directory.
  if (ok && allNames != nullptr && read.named == *entries) *names = gathered;
  return ok;
}

}  // namespace

std::uint32_t NewRootNode(int drive) {
  Cache& c = C();
  Node n;
  n.drive = static_cast<std::uint8_t>(drive);
  c.nodes.push_back(std::move(n));
  return static_cast<std::uint32_t>(c.nodes.size() - 1);
}

std::uint32_t ChildNode(std::uint32_t parent, ShortCode code) {
  Cache& c = C();
  if (!c.childSlots.empty()) {
    std::size_t mask = c.childSlots.size() - 1;
    for (std::size_t i = ChildHash(parent, code) & mask; c.childSlots[i] != 0; i = (i + 1) & mask) {
      const Node& n = c.nodes[c.childSlots[i] - 1];
      if (n.parent == parent && n.code == code) return c.childSlots[i] - 1;
    }
  }
  Node n;
  n.code = code;
  n.parent = parent;
  n.drive = c.nodes[parent].drive;
  c.nodes.push_back(std::move(n));
  std::uint32_t id = static_cast<std::uint32_t>(c.nodes.size() - 1);
  if ((c.childCount + 1) * 2 > c.childSlots.size()) {
    c.childSlots.assign(c.childSlots.empty() ? 256 : c.childSlots.size() * 2, 0);
    for (std::uint32_t other = 0; other < id; ++other) {
      if (c.nodes[other].parent != kNoNode) PlaceChild(c, other);
    }
  }
  PlaceChild(c, id);
  ++c.childCount;
  return id;
}

std::uint32_t NodeParent(std::uint32_t node) { return C().nodes[node].parent; }
ShortCode NodeCode(std::uint32_t node) { return C().nodes[node].code; }
int NodeDrive(std::uint32_t node) { return C().nodes[node].drive; }
bool NodeListed(std::uint32_t node) { return C().nodes[node].listed; }

bool IdentifyFd(int fd, DriveMount& mount, ino_t& inode, std::int64_t* mtime,
                std::int64_t* mtimeNs) {
  struct statx stx;
  const unsigned wanted =
      STATX_INO | STATX_MNT_ID | (mtime != nullptr || mtimeNs != nullptr ? STATX_MTIME : 0u);
  if (statx(fd, "", AT_EMPTY_PATH, wanted, &stx) != 0) return false;
  mount.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  mount.mountId = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
  inode = stx.stx_ino;
  if (mtime != nullptr) *mtime = stx.stx_mtime.tv_sec;
  if (mtimeNs != nullptr) *mtimeNs = NanoTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
  return true;
}

bool IsOnMount(const struct statx& stx, const DriveMount& mount) {
  if (makedev(stx.stx_dev_major, stx.stx_dev_minor) != mount.device) return false;
  return mount.mountId == 0 || (stx.stx_mask & STATX_MNT_ID) == 0 ||
         stx.stx_mnt_id == mount.mountId;
}

bool OnMount(int fd, const DriveMount& mount) {
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) != 0) return false;
  HostDirEntry self;
  self.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  self.mountId = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
  return EntryOnMount(self, mount);
}

namespace {

// The listing a thread reads into before it is sorted, kept for the
// thread's next listings while it is small: a listing grown entry by entry
// costs a dozen allocations, and the walk's workers share the allocator.
HostListing& ReadScratch() {
  thread_local HostListing scratch;
  return scratch;
}

void ReleaseLargeScratch(HostListing& read) {
  if (read.entries.capacity() > kKeptReadEntries) std::vector<HostEntry>().swap(read.entries);
  if (read.names.capacity() > kKeptReadNames) std::string().swap(read.names);
}

// Puts `entries` in the order `order` gives (entry i becomes the one at
// order[i].index), following each cycle of the permutation.
void PermuteInPlace(std::vector<HostEntry>& entries, std::vector<SortKey>& order) {
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i].index == i) continue;
    const HostEntry held = entries[i];
    std::uint32_t j = i;
    for (;;) {
      const std::uint32_t k = order[j].index;
      order[j].index = j;  // placed
      if (k == i) {
        entries[j] = held;
        break;
      }
      entries[j] = entries[k];
      j = k;
    }
  }
}

// Makes `listing` the entries of `read` in the order listings keep, in just
// the room they need (listings are held by the thousand while the walk
// comes), and lets a large read's scratch go.
void TakeSorted(HostListing& read, HostListing& listing) {
  thread_local std::vector<SortKey> order;
  order.resize(read.entries.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = SortKey{NamePrefix(read.Name(read.entries[i])), i};
  }
  std::sort(order.begin(), order.end(), [&read](const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // byte order: char_traits<char> compares as unsigned
    return read.Name(read.entries[a.index]) < read.Name(read.entries[b.index]);
  });
  const std::size_t count = order.size();
  if (read.entries.capacity() > kKeptReadEntries) {
    // A large read is put in order where it lies and handed over whole: a
    // copy would hold the directory twice, and the read's room goes anyway.
    // (What its vectors hold beyond their size was never written.)
    PermuteInPlace(read.entries, order);
    listing.entries.swap(read.entries);
    listing.names.swap(read.names);
    listing.clusters = read.clusters;
    listing.dotTimes = false;
    if (order.capacity() > kKeptScratch) std::vector<SortKey>().swap(order);
    ReleaseLargeScratch(read);
    return;
  }
  if (listing.entries.capacity() < count || listing.entries.capacity() > count + count / 4 + 64) {
    std::vector<HostEntry> fresh;
    fresh.reserve(count);
    listing.entries.swap(fresh);
  } else {
    listing.entries.clear();
  }
  for (const SortKey& key : order) listing.entries.push_back(read.entries[key.index]);
  const std::size_t bytes = read.names.size();
  if (listing.names.capacity() > bytes + bytes / 4 + 64) std::string().swap(listing.names);
  listing.names.assign(read.names);
  listing.clusters = read.clusters;
  listing.dotTimes = false;
  if (order.capacity() > kKeptScratch) std::vector<SortKey>().swap(order);
  ReleaseLargeScratch(read);
}

// Reads `dirFd` the way ReadUnsorted is asked to, in the thread's scratch,
// and makes `listing` the sorted result.
bool ReadSorted(int dirFd, const DriveMount& mount, HostListing& listing, ReadWay way,
                bool leaveFiles, std::size_t* entries = nullptr, std::string_view* names = nullptr,
                std::string_view named = {}) {
  HostListing& read = ReadScratch();
  read.clusterBytes = listing.clusterBytes;
  if (!ReadUnsorted(dirFd, mount, read, way, leaveFiles, entries, names, named)) {
    ReleaseLargeScratch(read);
    return false;
  }
  TakeSorted(read, listing);
  return true;
}

}  // namespace

bool ReadHostListing(int dirFd, const DriveMount& mount, HostListing& listing, bool leaveFiles) {
  return ReadSorted(dirFd, mount, listing, ReadWay::kWhole, leaveFiles);
}

bool ReadHostDirectories(int dirFd, const DriveMount& mount, HostListing& listing,
                         std::size_t& entries, std::string_view* names, bool leaveFiles) {
  return ReadSorted(dirFd, mount, listing, ReadWay::kDirectories, leaveFiles, &entries, names);
}

bool ReadHostEntries(int dirFd, const DriveMount& mount, std::string_view names,
                     HostListing& listing) {
  return ReadSorted(dirFd, mount, listing, ReadWay::kNamed, false, nullptr, nullptr, names);
}

void MergeHostListings(const std::vector<HostListing>& parts, HostListing& out) {
  std::size_t entries = 0;
  std::size_t bytes = 0;
  out.clusters = 0;
  for (const HostListing& part : parts) {
    entries += part.entries.size();
    bytes += part.names.size();
    out.clusters += part.clusters;
  }
  out.entries.clear();
  out.names.clear();
  out.entries.reserve(entries);
  out.names.reserve(bytes);
  // Few parts: the next entry is the least of their heads.
  std::vector<std::size_t> at(parts.size(), 0);
  for (;;) {
    std::size_t least = parts.size();
    std::string_view leastName;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (at[p] == parts[p].entries.size()) continue;
      const std::string_view name = parts[p].Name(parts[p].entries[at[p]]);
      if (least == parts.size() || name < leastName) {
        least = p;
        leastName = name;
      }
    }
    if (least == parts.size()) break;
    HostEntry e = parts[least].entries[at[least]++];
    e.nameOffset = static_cast<std::uint32_t>(out.names.size());
    out.names.append(leastName);
    out.entries.push_back(e);
  }
}

bool ListDirectory(std::uint32_t node, int dirFd, const DriveMount& mount,
                   std::vector<ListedEntry>* out, bool leaveFiles) {
  CheckNamingOwner();
  Cache& c = C();
  c.host.clusterBytes = 0;
  if (!ReadHostListing(dirFd, mount, c.host, leaveFiles)) return false;
  NameListing(node, mount, c.host, out);
  return true;
}

namespace {

// Names the entries of one listing into `table` (room for every entry),
// sorted by short name, and into `out` or `codes` (one for each entry of the
// listing, 0 for one left out), recording its directories as listed by
// `owner`; returns how many entries the table holds.
std::uint32_t NameEntries(Cache& c, std::uint32_t owner, const DriveMount& mount,
                          const HostListing& listing, TableEntry* table,
                          std::vector<ListedEntry>* out, std::vector<ShortCode>* codes,
                          std::vector<std::uint32_t>* keptDirs) {
  ++c.listingNumber;
  c.names.BeginDirectory(listing.entries.size());
  if (out != nullptr) {
    out->clear();
    out->reserve(listing.entries.size());
  }
  if (codes != nullptr) codes->assign(listing.entries.size(), 0);
  if (keptDirs != nullptr) keptDirs->clear();
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < listing.entries.size(); ++i) {
    const HostEntry& e = listing.entries[i];
    const bool isDir = (e.attrib & kAttrDirectory) != 0;
    if (c.scanning && isDir) {
      auto [slot, fresh] = c.seen->TryEmplace(mount.device, e.ino, owner, c.listingNumber);
      if (!fresh) {
        if (slot->owner != owner || slot->listing == c.listingNumber) continue;
        slot->listing = c.listingNumber;
      }
    }
    ShortCode code;
    NameRef ref;
    if (!c.names.Assign(listing.Name(e), code, ref)) continue;
    table[count++] =
        TableEntry{static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(code >> 32), ref};
    if (out != nullptr) {
      out->push_back(
          ListedEntry{code, e.size, e.mtimeNs, e.ctimeNs, e.attrib, e.ino, e.factsLater});
    }
    if (codes != nullptr) (*codes)[i] = code;
    if (keptDirs != nullptr && isDir) keptDirs->push_back(i);
  }
  std::sort(table, table + count,
            [](const TableEntry& a, const TableEntry& b) { return a.code() < b.code(); });
  return count;
}

}  // namespace

void NameListing(std::uint32_t node, const DriveMount& mount, const HostListing& listing,
                 std::vector<ListedEntry>* out) {
  CheckNamingOwner();
  Cache& c = C();
  Node& n = c.nodes[node];
  c.built.resize(listing.entries.size());
  c.built.resize(NameEntries(c, n.owner == kNoNode ? node : n.owner, mount, listing, c.built.data(),
                             out, nullptr, nullptr));
  // A table that would stay mostly empty is given back.
  if (n.capacity < c.built.size() || n.capacity > 2 * c.built.size() + 8) {
    n.capacity = static_cast<std::uint32_t>(c.built.size());
    n.table = NewTable(n.capacity);
  }
  std::copy(c.built.begin(), c.built.end(), n.table.get());
  n.count = static_cast<std::uint32_t>(c.built.size());
  n.listed = true;
}

namespace {

// A named listing's entries are packed one after the other: the entry's
// place in the table (which holds its short name), its attributes, its size,
// its modification time's whole seconds as a difference from the entry
// before (neighbours in a directory tend to have close ones), the
// nanoseconds of that time unless they are 0 (as for files unpacked from an
// archive), its status-change time as a difference again unless it equals
// the modification time (as for most files written in place), and its
// inode as a difference, each number a varint; two bits beside the
// attributes tell which times are left out. Differences are zigzagged, so
// that small negative ones stay short, and wrap as 64-bit numbers, so that
// every time comes back exactly.
constexpr std::uint8_t kNanosecondsFollow = 0x80;  // no attribute has these
constexpr std::uint8_t kStatusTimeFollows = 0x40;
// A file whose facts were left for later (host entries are never volume
// labels): nothing follows its attributes.
constexpr std::uint8_t kFactsLater = 0x08;
std::uint64_t Zigzag(std::uint64_t difference) {
  return (difference << 1) ^ (0 - (difference >> 63));
}

std::uint64_t Unzigzag(std::uint64_t v) { return (v >> 1) ^ (0 - (v & 1)); }

constexpr std::uint64_t kBillion = 1'000'000'000;

// Packs the entries of `listing` that have a place in `places` (the place
// in the table plus 1; 0 for an entry left out), handing each entry's bytes
// to put(bytes, count).
template <class Put>
void PackEntries(const HostListing& listing, const std::vector<ShortCode>& places, Put put) {
  std::uint64_t seconds = 0, ctime = 0, inode = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i] == 0) continue;
    const HostEntry& e = listing.entries[i];
    if (e.factsLater) {
      std::uint8_t bytes[kMaxVarintBytes + 1];
      std::uint8_t* p = PutVarint(bytes, places[i] - 1);
      *p++ = e.attrib | kFactsLater;
      put(bytes, static_cast<std::size_t>(p - bytes));
      continue;
    }
    const auto entrySeconds = static_cast<std::uint64_t>(NanoTimeSeconds(e.mtimeNs));
    const std::uint64_t nanoseconds =
        static_cast<std::uint64_t>(e.mtimeNs) - entrySeconds * kBillion;
    std::uint8_t bytes[6 * kMaxVarintBytes + 1];
    std::uint8_t* p = PutVarint(bytes, places[i] - 1);
    const bool statusTime = e.ctimeNs != e.mtimeNs;
    *p++ = e.attrib | (nanoseconds != 0 ? kNanosecondsFollow : 0) |
           (statusTime ? kStatusTimeFollows : 0);
    p = PutVarint(p, e.size);
    p = PutVarint(p, Zigzag(entrySeconds - seconds));
    if (nanoseconds != 0) p = PutVarint(p, nanoseconds);
    if (statusTime) p = PutVarint(p, Zigzag(static_cast<std::uint64_t>(e.ctimeNs) - ctime));
    p = PutVarint(p, Zigzag(e.ino - inode));
    put(bytes, static_cast<std::size_t>(p - bytes));
    seconds = entrySeconds;
    ctime = static_cast<std::uint64_t>(e.ctimeNs);
    inode = e.ino;
  }
}

}  // namespace

void NameAhead(const DriveMount& mount, const HostListing& listing, NamedListing& out,
               std::vector<std::uint32_t>& keptDirs) {
  CheckNamingOwner();
  Cache& c = C();
  // Each entry's short name, then its place in the table: scratch kept for
  // the thread's next listing unless the directory was large.
  thread_local std::vector<ShortCode> places;
  out.owner = c.nextAheadOwner++;
  // The table is made at the listing's size and filled in place, and the
  // packed entries are counted first and then written where they stay: a
  // directory of many thousand entries is never held twice while named.
  out.table = NewTable(listing.entries.size());
  out.count =
      NameEntries(c, out.owner, mount, listing, out.table.get(), nullptr, &places, &keptDirs);
  const TableEntry* table = out.table.get();
  std::uint32_t entryCount = 0;
  for (ShortCode& code : places) {
    if (code == 0) continue;
    const TableEntry* at =
        std::lower_bound(table, table + out.count, code,
                         [](const TableEntry& t, ShortCode wanted) { return t.code() < wanted; });
    code = static_cast<ShortCode>(at - table) + 1;
    ++entryCount;
  }
  std::size_t bytes = 0;
  PackEntries(listing, places, [&bytes](const std::uint8_t*, std::size_t n) { bytes += n; });
  out.packed = PackedBytes(static_cast<std::uint8_t*>(PackedBlocks().Allocate(bytes)));
  std::uint8_t* to = out.packed.get();
  PackEntries(listing, places, [&to](const std::uint8_t* from, std::size_t n) {
    to = std::copy(from, from + n, to);
  });
  out.entryCount = entryCount;
  if (places.capacity() > kKeptScratch) std::vector<ShortCode>().swap(places);
  out.dotTimes = listing.dotTimes;
  out.selfMtime = listing.selfMtime;
  out.parentMtime = listing.parentMtime;
}

void UnpackNamed(const NamedListing& named, std::vector<ListedEntry>& out) {
  out.resize(named.entryCount);
  const std::uint8_t* p = named.packed.get();
  std::uint64_t seconds = 0, ctime = 0, inode = 0;
  for (ListedEntry& e : out) {
    e.code = named.table[GetVarint(p)].code();
    const std::uint8_t attrib = *p++;
    e.factsLater = (attrib & kFactsLater) != 0;
    if (e.factsLater) {
      e.attrib = attrib & ~kFactsLater;
      e.size = 0;
      e.mtimeNs = 0;
      e.ctimeNs = 0;
      e.inode = 0;
      continue;
    }
    e.attrib = attrib & ~(kNanosecondsFollow | kStatusTimeFollows);
    e.size = GetVarint(p);
    seconds += Unzigzag(GetVarint(p));
    const std::uint64_t nanoseconds = (attrib & kNanosecondsFollow) != 0 ? GetVarint(p) : 0;
    const std::uint64_t mtime = seconds * kBillion + nanoseconds;
    ctime = (attrib & kStatusTimeFollows) != 0 ? ctime + Unzigzag(GetVarint(p)) : mtime;
    inode += Unzigzag(GetVarint(p));
    e.mtimeNs = static_cast<std::int64_t>(mtime);
    e.ctimeNs = static_cast<std::int64_t>(ctime);
    e.inode = inode;
  }
}

void InstallNamed(std::uint32_t node, NamedListing& named) {
  Node& n = C().nodes[node];
  n.table = std::move(named.table);
  n.count = named.count;
  n.capacity = std::max<std::uint32_t>(named.count, 1);
  n.owner = named.owner;
  n.listed = true;
}

NamingMark MarkNaming() {
  CheckNamingOwner();
  Cache& c = C();
  return NamingMark{c.names.Here(), c.listingNumber};
}

void RollBackNaming(const NamingMark& mark) {
  CheckNamingOwner();
  Cache& c = C();
  c.names.RollBack(mark.names);
  // Directories recorded as listed since the mark are not listed after all.
  c.seen->EraseIf([&mark](const SeenSet::Slot& slot) {
    return slot.owner != kNoNode && slot.listing > mark.listing;
  });
}

namespace {
const TableEntry* Lookup(const Node& n, ShortCode code) {
  const TableEntry* begin = n.table.get();
  const TableEntry* end = begin + n.count;
  const TableEntry* it = std::lower_bound(
      begin, end, code, [](const TableEntry& e, ShortCode c) { return e.code() < c; });
  return (it != end && it->code() == code) ? it : nullptr;
}
}  // namespace

bool FindEntry(std::uint32_t node, ShortCode code, std::string_view& host) {
  return FindEntry(node, code, host, C().foundName);
}

bool FindEntry(std::uint32_t node, ShortCode code, std::string_view& host, InlineName& buffer) {
  Cache& c = C();
  const TableEntry* e = Lookup(c.nodes[node], code);
  if (e == nullptr) return false;
  host = c.names.HostName(code, e->name, buffer);
  return true;
}

bool FindEntryByHostName(std::uint32_t node, std::string_view host, ShortCode& code) {
  Cache& c = C();
  const Node& n = c.nodes[node];
  for (std::uint32_t i = 0; i < n.count; ++i) {
    InlineName buffer;
    if (c.names.HostName(n.table[i].code(), n.table[i].name, buffer) == host) {
      code = n.table[i].code();
      return true;
    }
  }
  return false;
}

void RemoveEntry(std::uint32_t node, ShortCode code) {
  Node& n = C().nodes[node];
  const TableEntry* e = Lookup(n, code);
  if (e == nullptr) return;
  TableEntry* begin = n.table.get();
  std::size_t at = static_cast<std::size_t>(e - begin);
  std::memmove(begin + at, begin + at + 1, (n.count - at - 1) * sizeof(TableEntry));
  --n.count;
}

void BeginScanListing() {
  Cache& c = C();
  c.scanning = true;
  c.seen = std::make_unique<SeenSet>();
}

void MarkScanned(dev_t device, ino_t inode) {
  auto [slot, fresh] = C().seen->TryEmplace(device, inode, kNoNode, 0);
  if (!fresh) {
    slot->owner = kNoNode;
    slot->listing = 0;
  }
}

void EndScanListing() {
  Cache& c = C();
  c.scanning = false;
  c.seen = std::make_unique<SeenSet>();
}

void HandNamingTo(std::thread::id owner) { g_namingOwner.store(owner); }

void ReleaseNamingTables() { C().names.ReleaseIndexes(); }

std::size_t NameTableBytes() {
  Cache& c = C();
  std::size_t bytes = c.names.MemoryBytes();
  for (const Node& n : c.nodes) bytes += n.capacity * sizeof(TableEntry);
  return bytes;
}

std::size_t DirCacheMemoryBytes() {
  Cache& c = C();
  return NameTableBytes() + c.nodes.size() * sizeof(Node) + c.childSlots.capacity() * 4;
}

void ResetDirCache() {
  Cache& c = C();
  std::deque<Node>().swap(c.nodes);
  c.childSlots.clear();
  c.childCount = 0;
  c.names.Clear();
  EndScanListing();
}

}  // namespace vdx
