// Resolution of DOS paths through the directory tables, and the descriptors
// of host directories: the held levels of each drive's current directory, a
// small cache for the rest, and opening a directory below a held ancestor
// without ever following a symbolic link.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/dos/dos_state.h"
#include "platform/host/host_files.h"

namespace vdx {
namespace {

constexpr int kFdCacheSize = 16;
constexpr std::size_t kChunkBytes = 2048;
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A slot is free while fd is -1. lastUse is the value of g_fdClock at the latest use, so the
// smallest one marks the slot to give up first.
struct CachedFd {
  std::uint32_t node = kNoNode;
  int fd = -1;
  std::uint64_t lastUse = 0;
};
CachedFd g_fdCache[kFdCacheSize];
std::uint64_t g_fdClock = 0;
bool g_haveOpenat2 = true;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "c:\dos" gives drive 2 and rest "\dos"; "c:dos" gives rest "dos", which StartNode takes from
// that drive's current directory. A path without a colon in second place belongs to the default
// drive.
bool SplitDrive(std::string_view path, int& drive, std::string_view& rest) {
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return FailWith(DosError::kNotFound);
    drive = letter - 'A';
    rest = path.substr(2);
  } else {
    drive = Dos().defaultDrive;
    rest = path;
  }
  return MappedDrive(drive) != nullptr || FailWith(DosError::kNotFound);
}

// Runs of separators count as one and those at the ends add no part: "\DOS\\UTIL\" gives DOS and
// UTIL. The parts are views into the caller's path and must not outlive it.
std::vector<std::string_view> Components(std::string_view rest) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    if (i > start) parts.push_back(rest.substr(start, i - start));
  }
  return parts;
}

enum class Lookup { kFound, kMissing, kInvalid, kError };

// Finds a component among the directory's entries, listing the directory
// when it has no table yet, and again when the name is not in it (the entry
// may have been made since). `name` is the component's DOS name.
Lookup LookupComponent(std::uint32_t dir, std::string_view text, ShortCode& code,
                       std::string& name) {
  if (!DosNameOf(text, name, code)) return Lookup::kInvalid;
  std::string_view host;
  // Has to be read before EnsureListed, which creates the table. A directory listed just now is
  // not listed a second time for a missing name.
  bool freshList = !NodeListed(dir);
  if (!EnsureListed(dir)) return Lookup::kError;
  if (FindEntry(dir, code, host)) {
    // On success the host's spelling replaces the DOS name; on kMissing the DOS name stays, and
    // ResolveTarget passes it on as the name for a new entry.
    name.assign(host);
    return Lookup::kFound;
  }
  if (freshList) return Lookup::kMissing;
  int fd = NodeFd(dir);
  SettleNamingAhead();
  if (fd < 0 || !ListDirectory(dir, fd, Dos().drives[NodeDrive(dir)].mount, nullptr)) {
    FailErrno(errno);
    return Lookup::kError;
  }
  if (!FindEntry(dir, code, host)) return Lookup::kMissing;
  name.assign(host);
  return Lookup::kFound;
}

// Moves `node` along in place, so after a failure it holds the last directory reached and is no
// result. `count` lets ResolveTarget stop before the last component.
bool WalkComponents(std::uint32_t& node, const std::vector<std::string_view>& parts,
                    std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      std::uint32_t parent = NodeParent(node);
      if (parent == kNoNode) return FailWith(DosError::kNotFound);
      node = parent;
      continue;
    }
    ShortCode code;
    std::string name;
    switch (LookupComponent(node, part, code, name)) {
      case Lookup::kFound:
        node = ChildNode(node, code);
        break;
      case Lookup::kMissing:
      case Lookup::kInvalid:
        return FailWith(DosError::kNotFound);
      // LookupComponent has recorded the error already.
      case Lookup::kError:
        return false;
    }
  }
  return true;
}

std::uint32_t StartNode(const Drive& drive, std::string_view rest) {
  if (!rest.empty() && IsSeparator(rest[0])) return drive.rootNode;
  return drive.cwd.back().node;
}

// A descriptor the platform already holds for the node, or -1.
int HeldFd(std::uint32_t node) {
  const Drive& drive = Dos().drives[NodeDrive(node)];
  if (node == drive.rootNode) return drive.rootFd;
  // Goes from the deepest level up and stops at the first one without a descriptor, so a level
  // held above such a gap would not be found.
  for (auto it = drive.cwd.rbegin(); it != drive.cwd.rend() && it->fd >= 0; ++it) {
    if (it->node == node) return it->fd;
  }
  for (CachedFd& c : g_fdCache) {
    if (c.node == node && c.fd >= 0) {
      c.lastUse = ++g_fdClock;
      return c.fd;
    }
  }
  return -1;
}

// `node` must not be a drive root, which has no parent to be named in. Any failure leaves ENOENT
// in errno for callers that report it.
bool HostNameOf(std::uint32_t node, std::string& name) {
  std::uint32_t parent = NodeParent(node);
  std::string_view host;
  if (!EnsureListed(parent) || !FindEntry(parent, NodeCode(node), host)) {
    errno = ENOENT;
    return false;
  }
  name.assign(host);
  return true;
}

}  // namespace

bool DosNameOf(std::string_view text, std::string& name, ShortCode& code) {
  name.clear();
  const std::size_t dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  name.append(base.substr(0, 8));
  // A trailing dot is dropped here: "NAME." becomes NAME.
  if (!ext.empty()) {
    name += '.';
    name.append(ext.substr(0, 3));
  }
  // A second dot makes no 8.3 name, wherever it lies.
  if (ext.find('.') != std::string_view::npos) return false;
  return EncodeShortNameAnyCase(name, code);
}

DosState& Dos() {
  // Never deleted, so the state stays usable while static objects are destroyed at exit.
  static DosState* state = new DosState();
  return *state;
}

Drive* MappedDrive(int drive) {
  if (drive < 0 || drive >= kDriveCount || !Dos().drives[drive].mapped) return nullptr;
  return &Dos().drives[drive];
}

bool ResolveDirectory(std::string_view path, int& drive, std::uint32_t& node) {
  std::string_view rest;
  if (!SplitDrive(path, drive, rest)) return false;
  node = StartNode(Dos().drives[drive], rest);
  std::vector<std::string_view> parts = Components(rest);
  return WalkComponents(node, parts, parts.size());
}

bool ResolveTarget(std::string_view path, Target& target) {
  std::string_view rest;
  if (!SplitDrive(path, target.drive, rest)) return false;
  std::uint32_t node = StartNode(Dos().drives[target.drive], rest);
  std::vector<std::string_view> parts = Components(rest);
  // rest.back() is reached only when there are parts, and then `rest` cannot be empty.
  bool namesDirectory =
      parts.empty() || IsSeparator(rest.back()) || parts.back() == "." || parts.back() == "..";
  if (namesDirectory) {
    if (!WalkComponents(node, parts, parts.size())) return false;
    // The walk ended in the directory itself, so step back to its parent to describe it as an
    // entry: "C:\DOS\UTIL\.." gives the root as dir and the code of DOS.
    std::uint32_t parent = NodeParent(node);
    if (parent == kNoNode) {
      target.dir = node;
      target.isRoot = true;
      target.found = true;
      return true;
    }
    target.dir = parent;
    target.code = NodeCode(node);
    std::string_view host;
    if (!EnsureListed(parent)) return false;
    target.found = FindEntry(parent, target.code, host);
    target.host.assign(host);
    return true;
  }
  // Cannot wrap below zero, as a path without parts took the branch above.
  if (!WalkComponents(node, parts, parts.size() - 1)) return false;
  target.dir = node;
  switch (LookupComponent(node, parts.back(), target.code, target.host)) {
    case Lookup::kFound:
      target.found = true;
      return true;
    case Lookup::kMissing:
      // A new entry is made under its DOS name.
      target.found = false;
      return true;
    case Lookup::kInvalid:
      // Not found, and nothing can be made under it.
      return FailWith(DosError::kNotFound);
    case Lookup::kError:
      break;
  }
  return false;
}

// Calls itself by way of NodeFd, OpenNodeFd and HostNameOf, each round one directory higher, until
// an ancestor has a table or a held descriptor.
bool EnsureListed(std::uint32_t node) {
  if (NodeListed(node)) return true;
  int fd = NodeFd(node);
  if (fd < 0) return FailErrno(errno);
  SettleNamingAhead();
  if (!ListDirectory(node, fd, Dos().drives[NodeDrive(node)].mount, nullptr))
    return FailErrno(errno);
  return true;
}

int OpenNodeFd(std::uint32_t node) {
  int held = HeldFd(node);
  // Opening "." gives the caller a read position of its own, which dup would share with the held
  // descriptor.
  if (held >= 0) return openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

  // The host names from the nearest held ancestor down to the node.
  std::vector<std::string> names;
  std::uint32_t at = node;
  int base = -1;
  // Names are gathered from the node upward, hence the reverse iteration below: for \A\B\C with A
  // held, `names` is C, B and the path opened is B/C.
  while (base < 0) {
    names.emplace_back();
    if (!HostNameOf(at, names.back())) return -1;
    at = NodeParent(at);
    base = HeldFd(at);
  }

  // Down from the base in as few steps as openat2 allows (one path of at
  // most kChunkBytes per call), or one component per call without it. A
  // mount point on the way (made since the listing) is never crossed.
  int fd = base;
  auto it = names.rbegin();
  while (it != names.rend()) {
    std::string relative = *it;
    auto end = std::next(it);
    int next = -1;
    if (g_haveOpenat2) {
      // The 1 is for the slash: after 2000 bytes a name of 47 still fits into 2048, one of 48
      // starts the next call.
      while (end != names.rend() && relative.size() + 1 + end->size() <= kChunkBytes) {
        relative += '/';
        relative += *end++;
      }
      next = PosixHostFiles().OpenBeneath(fd, relative.c_str(), kDirOpenFlags, {});
      if (next < 0) {
        // ENOSYS turns openat2 off for good; the other errors listed fall back for this step only.
        // The fallback takes a single component, because O_NOFOLLOW guards just the last one of a
        // path.
        if (errno == ENOSYS) g_haveOpenat2 = false;
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG ||
            errno == EAGAIN) {
          end = std::next(it);
          next = openat(fd, it->c_str(), kDirOpenFlags);
        }
      }
    } else {
      next = openat(fd, it->c_str(), kDirOpenFlags);
    }
    // Saved because close may change errno. `base` is borrowed from its holder and must stay open;
    // only the descriptors opened on the way are closed.
    int err = errno;
    if (fd != base) close(fd);
    if (next < 0) {
      errno = err;
      return -1;
    }
    fd = next;
    it = end;
    if (!OnMount(fd, Dos().drives[NodeDrive(node)].mount)) {
      close(fd);
      errno = ENOENT;
      return -1;
    }
  }
  return fd;
}

int NodeFd(std::uint32_t node) {
  int held = HeldFd(node);
  if (held >= 0) return held;
  // Must come before a slot is chosen, since listing ancestors on the way can itself fill slots of
  // the cache.
  int fd = OpenNodeFd(node);
  if (fd < 0) return -1;
  // Takes the first free slot, or else the one unused for longest, whose descriptor is closed;
  // callers must therefore not keep the result across further directory calls.
  CachedFd* victim = &g_fdCache[0];
  for (CachedFd& c : g_fdCache) {
    if (c.fd < 0) {
      victim = &c;
      break;
    }
    if (c.lastUse < victim->lastUse) victim = &c;
  }
  if (victim->fd >= 0) close(victim->fd);
  *victim = CachedFd{node, fd, ++g_fdClock};
  return fd;
}

void DropDirFdCache() {
  for (CachedFd& c : g_fdCache) {
    if (c.fd >= 0) close(c.fd);
    c = CachedFd();
  }
}

bool NodeHostPath(std::uint32_t node, std::string& path) {
  std::vector<std::string> names;
  // Stops short of the root, whose path is hostRoot. `path` is written only after every name is
  // found, so a failure leaves it as it was.
  for (std::uint32_t at = node; NodeParent(at) != kNoNode; at = NodeParent(at)) {
    names.emplace_back();
    if (!HostNameOf(at, names.back())) return false;
  }
  path = Dos().drives[NodeDrive(node)].hostRoot;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // A drive mapped to "/" already ends in a slash and gets no second one.
    if (path.empty() || path.back() != '/') path += '/';
    path += *it;
  }
  return true;
}

// An empty string means failure. For an entry not found, the result is the path it would have
// under its DOS name.
std::string TargetHostPath(const Target& target) {
  std::string path;
  if (!NodeHostPath(target.dir, path)) return std::string();
  if (target.isRoot) return path;
  if (path.empty() || path.back() != '/') path += '/';
  path += target.host;
  return path;
}

bool DosEntryHostPath(std::string_view path, std::string& hostPath) {
  Target target;
  if (!ResolveTarget(path, target) || !target.found) return false;
  std::string host = TargetHostPath(target);
  if (host.empty()) return false;
  hostPath = std::move(host);
  return true;
}

std::string DosDriveHostDir(int drive) {
  const Drive* mapped = MappedDrive(drive);
  return mapped != nullptr ? mapped->hostRoot : std::string();
}

}  // namespace vdx
