// Drive mapping, the default drive, free space and the per-drive current
// directories.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_state.h"
#include "platform/dos/drives.h"

namespace vdx {
namespace {

// How many levels of a current directory keep their descriptor: stepping back
// up within them costs no system call; above them, the parent is reopened
// from its child, one step at any depth.
constexpr std::size_t kHeldLevels = 32;

// How long the drive figures wait for an unfinished count of used clusters.
constexpr int kCountWaitMs = 200;

std::string Canonical(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool Contains(const std::string& outer, const std::string& inner) {
  if (outer == "/") return true;
  return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         (inner.size() == outer.size() || inner[outer.size()] == '/');
}

std::string Letter(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

void AppendShortName(std::string& path, std::uint32_t node) {
  char name[13];
  std::size_t len = DecodeShortName(NodeCode(node), name);
  path += '\\';
  path.append(name, len);
}

// True when the open directory is the root of its file system: the root of
// a mount that shows the file system from its top (a bind mount of a
// directory below it does not). When the host cannot tell, true: the host's
// own figures are then shown.
bool IsFileSystemRoot(int fd, const DriveMount& mount) {
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) != 0) return true;
  if ((stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    if ((stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0) return false;
  } else {
    struct stat self, up;
    if (fstat(fd, &self) != 0 || fstatat(fd, "..", &up, 0) != 0) return true;
    if (self.st_dev == up.st_dev && self.st_ino != up.st_ino) return false;
  }
  if (mount.mountId == 0) return true;
  // /proc/self/mountinfo: "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ...".
  FILE* info = std::fopen("/proc/self/mountinfo", "re");
  if (info == nullptr) return true;
  bool atRoot = true;
  char line[8192];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    unsigned long long id = 0;
    char root[4096];
    if (std::sscanf(line, "%llu %*u %*s %4095s", &id, root) == 2 && id == mount.mountId) {
      atRoot = std::strcmp(root, "/") == 0;
      break;
    }
  }
  std::fclose(info);
  return atRoot;
}

std::uint64_t ClusterBytesOf(const struct statvfs& vfs) {
  std::uint64_t fragment = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  return 512 * (fragment / 512 == 0 ? 1 : fragment / 512);
}

void RaiseDescriptorLimit() {
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  rlim_t want = lim.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(lim.rlim_max, 65536);
  if (lim.rlim_cur < want) {
    lim.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// Descriptors the process's table has room for from the start.
constexpr rlim_t kReservedDescriptors = 4096;

// Grows the process's descriptor table now, from the descriptor `fd`, while
// drives are mapped and no other thread runs. The kernel grows the table by
// doubling as descriptors are opened, and in a process with threads each
// growth waits for a grace period of every core (several milliseconds, with
// all work at a standstill): the scan's workers, which hold hundreds of
// directories open, would meet that half a dozen times at the start of
// every run. The table never shrinks, so the room stays.
void ReserveDescriptorTable(int fd) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  const rlim_t room = std::min<rlim_t>(lim.rlim_cur, kReservedDescriptors);
  if (room < 4) return;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(room - 1));
  if (high >= 0) close(high);
}

// Short-name path of the host directory `relative` (components separated by
// '/') below the drive's root, listing each level; false when a component is
// not listed (another file system, a vanished entry, an unreadable parent).
bool StartNodeFor(const Drive& drive, std::string_view relative, std::uint32_t& node) {
  node = drive.rootNode;
  std::size_t i = 0;
  while (i < relative.size()) {
    std::size_t slash = relative.find('/', i);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view part = relative.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    ShortCode code;
    if (!EnsureListed(node) || !FindEntryByHostName(node, part, code)) return false;
    node = ChildNode(node, code);
  }
  return true;
}

// The walk's two steps, which must cost no more than opening the child.
enum class Step { kDone, kFailed, kNotHandled };

// Lets go of the descriptor of the level kHeldLevels above the newest, so
// that a deep current directory holds a bounded number of descriptors.
void LetGoOfOldLevel(Drive& drive) {
  if (drive.cwd.size() <= kHeldLevels + 1) return;
  CwdLevel& old = drive.cwd[drive.cwd.size() - 1 - kHeldLevels];
  if (old.fd >= 0) {
    close(old.fd);
    old.fd = -1;
  }
}

Step StepIntoChild(Drive& drive, std::string_view name) {
  ShortCode code;
  std::string_view host;
  std::uint32_t parent = drive.cwd.back().node;
  if (!EncodeShortName(name, code) || !NodeListed(parent) || !FindEntry(parent, code, host)) {
    // Not in the table (made since the listing, or absent): the general
    // resolution lists again and decides.
    return Step::kNotHandled;
  }
  // A host name is at most NAME_MAX bytes: it is passed from the stack.
  char path[NAME_MAX + 1];
  if (host.size() >= sizeof path) {
    FailWith(DosError::kNotFound);
    return Step::kFailed;
  }
  host.copy(path, host.size());
  path[host.size()] = '\0';
  int fd = openat(drive.cwd.back().fd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    FailErrno(errno);
    return Step::kFailed;
  }
  DriveMount mount;
  ino_t inode = 0;
  if (!IdentifyFd(fd, mount, inode) || mount.device != drive.mount.device ||
      (drive.mount.mountId != 0 && mount.mountId != 0 && mount.mountId != drive.mount.mountId)) {
    // Mounted over since it was listed: a drive covers one mount.
    close(fd);
    FailWith(DosError::kNotFound);
    return Step::kFailed;
  }
  drive.cwdPath += '\\';
  drive.cwdPath += name;
  drive.cwd.push_back(CwdLevel{ChildNode(parent, code), fd,
                               static_cast<std::uint32_t>(drive.cwdPath.size()), inode});
  LetGoOfOldLevel(drive);
  return Step::kDone;
}

// Opens the parent of the current directory from the current directory
// itself, which costs the same at any depth; it is taken only when it is
// the directory that was entered there (nothing was moved meanwhile).
int OpenParentStep(const Drive& drive) {
  const CwdLevel& up = drive.cwd[drive.cwd.size() - 2];
  if (up.inode != 0) {
    int fd = openat(drive.cwd.back().fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      DriveMount mount;
      ino_t inode = 0;
      if (IdentifyFd(fd, mount, inode) && inode == up.inode && mount.device == drive.mount.device) {
        return fd;
      }
      close(fd);
    }
  }
  return OpenNodeFd(up.node);
}

bool StepToParent(Drive& drive) {
  CwdLevel& up = drive.cwd[drive.cwd.size() - 2];
  if (up.fd < 0) {
    int fd = OpenParentStep(drive);
    if (fd < 0) return FailErrno(errno);
    up.fd = fd;
  }
  close(drive.cwd.back().fd);
  drive.cwd.pop_back();
  drive.cwdPath.resize(drive.cwd.back().pathLength);
  return true;
}

}  // namespace

bool SetCurrentDirectory(Drive& drive, std::uint32_t node) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = node; at != kNoNode; at = NodeParent(at)) chain.push_back(at);
  int fd = drive.rootFd;
  if (node != drive.rootNode) {
    fd = OpenNodeFd(node);
    if (fd < 0) return FailErrno(errno);
  }
  ReleaseCurrentDirectory(drive);
  drive.cwd.clear();
  drive.cwdPath.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (*it != drive.rootNode) AppendShortName(drive.cwdPath, *it);
    int levelFd = *it == drive.rootNode ? drive.rootFd : (*it == node ? fd : -1);
    drive.cwd.push_back(CwdLevel{*it, levelFd, static_cast<std::uint32_t>(drive.cwdPath.size())});
  }
  return true;
}

void ReleaseCurrentDirectory(Drive& drive) {
  for (std::size_t i = 1; i < drive.cwd.size(); ++i) {
    if (drive.cwd[i].fd >= 0) close(drive.cwd[i].fd);
  }
  drive.cwd.resize(drive.cwd.empty() ? 0 : 1);
  drive.cwdPath.clear();
}

bool DosMapDrives(const std::vector<DriveMapping>& mappings, std::string& error) {
  DosUnmapDrives();
  std::string dirs[kDriveCount];
  bool wanted[kDriveCount] = {};
  for (const DriveMapping& m : mappings) {
    if (m.drive < 2 || m.drive >= kDriveCount) {
      error = "Drive letters C to Z can be mapped, not " +
              (m.drive >= 0 && m.drive < kDriveCount ? Letter(m.drive) : std::string("that one"));
      return false;
    }
    dirs[m.drive] = m.hostDir;
    wanted[m.drive] = true;
  }
  if (mappings.empty()) {
    dirs[2] = ".";
    wanted[2] = true;
  }

  int fds[kDriveCount];
  std::string canonical[kDriveCount];
  auto closeAll = [&fds](int upTo) {
    for (int d = 0; d < upTo; ++d) {
      if (fds[d] >= 0) close(fds[d]);
    }
  };
  for (int d = 0; d < kDriveCount; ++d) {
    fds[d] = -1;
    if (!wanted[d]) continue;
    struct stat st;
    if (stat(dirs[d].c_str(), &st) != 0) {
      error = "Drive " + Letter(d) + " '" + dirs[d] +
              "': " + (errno == ENOENT ? "no such directory" : std::strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
      error = "Drive " + Letter(d) + " '" + dirs[d] + "': not a directory";
    } else {
      fds[d] = open(dirs[d].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      canonical[d] = Canonical(dirs[d].c_str());
      if (fds[d] < 0 || canonical[d].empty()) {
        error = "Drive " + Letter(d) + " '" + dirs[d] + "': " + std::strerror(errno);
      }
    }
    if (!error.empty()) {
      closeAll(d + 1);
      return false;
    }
  }
  // The same directory under two paths (a bind mount) is caught by its
  // identity: no resolving of names leads from one path to the other.
  struct stat identity[kDriveCount] = {};
  for (int d = 0; d < kDriveCount; ++d) {
    if (fds[d] >= 0) fstat(fds[d], &identity[d]);
  }
  for (int a = 0; a < kDriveCount; ++a) {
    for (int b = a + 1; b < kDriveCount; ++b) {
      if (fds[a] < 0 || fds[b] < 0) continue;
      const bool sameDirectory =
          identity[a].st_dev == identity[b].st_dev && identity[a].st_ino == identity[b].st_ino;
      if (sameDirectory || Contains(canonical[a], canonical[b]) ||
          Contains(canonical[b], canonical[a])) {
        error = "Drives " + Letter(a) + " and " + Letter(b) + " overlap ('" + dirs[a] + "' and '" +
                dirs[b] + "'): the same file would be listed twice";
        closeAll(kDriveCount);
        return false;
      }
    }
  }

  RaiseDescriptorLimit();
  for (int d = 0; d < kDriveCount; ++d) {
    if (fds[d] < 0) continue;
    ReserveDescriptorTable(fds[d]);
    break;
  }
  DosState& s = Dos();
  int lowest = -1;
  for (int d = 0; d < kDriveCount; ++d) {
    if (fds[d] < 0) continue;
    Drive& drive = s.drives[d];
    drive.mapped = true;
    drive.rootFd = fds[d];
    drive.hostRoot = canonical[d];
    if (!IdentifyFd(fds[d], drive.mount, drive.inode)) {
      struct stat st;
      fstat(fds[d], &st);
      drive.mount = DriveMount{st.st_dev, 0};
      drive.inode = st.st_ino;
    }
    drive.rootNode = NewRootNode(d);
    drive.cwd.assign(1, CwdLevel{drive.rootNode, drive.rootFd, 0, drive.inode});
    drive.belowRoot = !IsFileSystemRoot(drive.rootFd, drive.mount);
    struct statvfs vfs;
    if (fstatvfs(drive.rootFd, &vfs) == 0) drive.clusterBytes = ClusterBytesOf(vfs);
    if (lowest < 0) lowest = d;
  }

  s.defaultDrive = lowest;
  std::string here = Canonical(".");
  for (int d = 0; d < kDriveCount && !here.empty(); ++d) {
    Drive& drive = s.drives[d];
    if (!drive.mapped || !Contains(drive.hostRoot, here)) continue;
    std::string_view relative(here);
    relative.remove_prefix(drive.hostRoot == "/" ? 1 : drive.hostRoot.size());
    std::uint32_t node;
    if (StartNodeFor(drive, relative, node) && SetCurrentDirectory(drive, node)) {
      s.defaultDrive = d;
    }
    break;
  }
  return true;
}

void DosUnmapDrives() {
  DosState& s = Dos();
  ResetReadAhead();
  ResetScanSearches();
  DropDirFdCache();
  for (Drive& drive : s.drives) {
    ReleaseCurrentDirectory(drive);
    if (drive.rootFd >= 0) close(drive.rootFd);
    drive = Drive();
  }
  s.defaultDrive = 2;
  ResetDirCache();
}

int DosGetDrive() { return Dos().defaultDrive; }

void DosSetDrive(int drive) {
  if (MappedDrive(drive) != nullptr) Dos().defaultDrive = drive;
}

DiskFree DosGetDiskFree(int drive) {
  return DosGetDiskFree(drive, DosScanning() ? 0 : kCountWaitMs);
}

DiskFree DosGetDiskFree(int drive, int countWaitMs) {
  DiskFree free;
  Drive* d = MappedDrive(drive == 0 ? Dos().defaultDrive : drive - 1);
  if (d == nullptr) {
    FailWith(DosError::kNotFound);
    return free;
  }
  struct statvfs vfs;
  if (fstatvfs(d->rootFd, &vfs) != 0) {
    FailErrno(errno);
    return free;
  }
  std::uint64_t fragment = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  __extension__ using Wide = unsigned __int128;
  std::uint64_t clusterBytes = ClusterBytesOf(vfs);
  free.bytesPerSector = 512;
  free.sectorsPerCluster = static_cast<std::uint32_t>(clusterBytes / 512);
  free.totalClusters = static_cast<std::uint64_t>(Wide{vfs.f_blocks} * fragment / clusterBytes);
  free.availableClusters = static_cast<std::uint64_t>(Wide{vfs.f_bavail} * fragment / clusterBytes);
  if (d->belowRoot) {
    const int number = static_cast<int>(d - Dos().drives);
    std::uint64_t used = 0;
    bool done = false;
    // The first question only starts the count (the drives are probed at
    // start-up); later ones may wait for it.
    if (!DriveClusters(number, countWaitMs, used, done, &free.excludedClusters)) {
      StartCount(ReadAheadOf(number));
    }
    free.totalClusters = used + free.availableClusters;
    free.complete = done;
  }
  return free;
}

ReadAheadDrive ReadAheadOf(int drive) {
  const Drive& d = Dos().drives[drive];
  ReadAheadDrive out;
  out.drive = drive;
  out.rootFd = d.rootFd;
  out.mount = d.mount;
  out.rootNode = d.rootNode;
  out.clusterBytes = d.clusterBytes;
  return out;
}

bool DosChDir(std::string_view path) {
  // Upper case and backslashes only, so that the walk's paths compare with
  // the current path as they are.
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view rest(text);
  int driveNo = Dos().defaultDrive;
  if (rest.size() >= 2 && rest[1] == ':') {
    driveNo = rest[0] - 'A';
    rest.remove_prefix(2);
  }
  Drive* drive = MappedDrive(driveNo);
  if (drive == nullptr) return FailWith(DosError::kNotFound);
  if (rest.empty()) return true;
  if (rest.size() > 1 && rest.back() == '\\') rest.remove_suffix(1);

  // One step down or up from the current directory, as the walk goes.
  if (rest == "..") {
    if (drive->cwd.size() > 1) return StepToParent(*drive);
  } else if (rest != "." && rest.find('\\') == std::string_view::npos) {
    Step step = StepIntoChild(*drive, rest);
    if (step != Step::kNotHandled) return step == Step::kDone;
  }

  if (rest[0] == '\\') {
    const std::string& cur = drive->cwdPath;
    if (rest.size() > cur.size() + 1 && rest.compare(0, cur.size(), cur) == 0 &&
        rest[cur.size()] == '\\') {
      std::string_view name = rest.substr(cur.size() + 1);
      if (name.find('\\') == std::string_view::npos && name != "." && name != "..") {
        Step step = StepIntoChild(*drive, name);
        if (step != Step::kNotHandled) return step == Step::kDone;
      }
    } else if (drive->cwd.size() > 1) {
      std::string_view parent(cur.data(), drive->cwd[drive->cwd.size() - 2].pathLength);
      if (parent.empty() ? rest == "\\" : rest == parent) return StepToParent(*drive);
    }
  }

  int resolvedDrive;
  std::uint32_t node;
  if (!ResolveDirectory(text, resolvedDrive, node)) return false;
  return SetCurrentDirectory(*drive, node);
}

// A drive whose directory has gone (removed, or its file system unmounted
// under it) is a drive that is not ready: a critical error, as a missing disk
// was.
static bool DriveReady(const Drive& d) {
  struct stat st;
  if (fstat(d.rootFd, &st) == 0 && st.st_nlink != 0) return true;
  FailWith(DosError::kCritical);
  return false;
}

std::string DosGetCurDir(int drive) {
  Drive* d = MappedDrive(drive == 0 ? Dos().defaultDrive : drive - 1);
  if (d == nullptr) return std::string();
  if (!DriveReady(*d)) return std::string();
  std::string out = Letter(static_cast<int>(d - Dos().drives));
  out += d->cwdPath.empty() ? "\\" : d->cwdPath;
  return out;
}

}  // namespace vdx
