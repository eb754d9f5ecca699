// File attributes, existence, deletion and read-only handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_state.h"
#include "platform/host/display.h"
#include "platform/host/host_files.h"

namespace vdx {
namespace {

// One slot of the handle table. The handle a caller holds is the slot's index, and an fd of -1
// marks the slot as free: DosOpenRead fills the lowest free slot, and DosClose empties it again
// without moving the others.
struct OpenFile {
  int fd = -1;
  // Kept so that DosGetHandleInfo can compare the file's mount with its drive's.
  int drive = 0;
  std::string hostPath;  // names the file to the host files' wrappers
};
// Slots are reused but never erased, so open handles keep their numbers. Growing the vector may
// move its elements, so a pointer from Handle must not be held across DosOpenRead.
std::vector<OpenFile> g_handles;

// Gives null for a negative number, one past the table, or a closed slot. It records no error;
// each caller decides whether that is a failure.
OpenFile* Handle(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_handles.size() ||
      g_handles[handle].fd < 0) {
    return nullptr;
  }
  return &g_handles[handle];
}

// Read-only follows the owner's write bit alone, not what this process may do. A file ".x" with
// mode 0444 gets archive, read-only and hidden together.
std::uint8_t AttributesOf(mode_t mode, std::string_view host) {
  std::uint8_t attrib = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
  if ((mode & S_IWUSR) == 0) attrib |= kAttrReadOnly;
  if (!host.empty() && host[0] == '.') attrib |= kAttrHidden;
  return attrib;
}

// FillInfo's facts, recording no error (any thread).
bool InfoOf(const struct statx& stx, const Drive& drive, std::string_view host, bool isRoot,
            DosFileInfo& info) {
  // Tested before anything is stored, so `info` stays untouched on false.
  if (!S_ISREG(stx.stx_mode) && !S_ISDIR(stx.stx_mode)) return false;
  // A drive's root is a plain directory, whatever its host name or permissions would add.
  info.attrib = isRoot ? kAttrDirectory : AttributesOf(stx.stx_mode, host);
  info.size = S_ISREG(stx.stx_mode) ? stx.stx_size : 0;
  info.inode = stx.stx_ino;
  info.stamp = FileStamp{NanoTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec),
                         NanoTime(stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec)};
  info.onDrive = IsOnMount(stx, drive.mount);
  // Files looked at one after the other mostly share a few times.
  thread_local PackedTime last;
  // The remembered time is per thread, so concurrent callers do not share it. Only whole seconds
  // are packed; the nanoseconds survive in `stamp`.
  PackDateTime(stx.stx_mtime.tv_sec, info.date, info.time, last);
  return true;
}

// What statx says of an entry of `drive` whose host name is `host`, in the
// terms of a directory search and to the nanosecond. False (kNotRegular)
// for anything but a regular file or a directory.
bool FillInfo(const struct statx& stx, const Drive& drive, std::string_view host, bool isRoot,
              DosFileInfo& info) {
  return InfoOf(stx, drive, host, isRoot, info) || FailWith(DosError::kNotRegular);
}

}  // namespace

bool LookAtEntryInfo(int dirFd, const char* host, const Drive& drive, DosFileInfo& info) {
  struct statx stx;
  return statx(dirFd, host, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxEntryFacts | STATX_MNT_ID,
               &stx) == 0 &&
         InfoOf(stx, drive, host, false, info);
}

bool StatTarget(const Target& target, struct stat& st) {
  if (target.isRoot) {
    // The root has no parent node to look it up in, so the drive's own open descriptor is asked.
    if (fstat(Dos().drives[target.drive].rootFd, &st) != 0) return FailErrno(errno);
    return true;
  }
  if (!target.found) return FailWith(DosError::kNotFound);
  int dirFd = NodeFd(target.dir);
  if (dirFd < 0) return FailErrno(errno);
  if (fstatat(dirFd, target.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FailErrno(errno);
  // Since links are not followed, a symbolic link shows its own mode and is refused here too.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FailWith(DosError::kNotRegular);
  return true;
}

int TargetAttributes(const Target& target) {
  struct stat st;
  if (!StatTarget(target, st)) return -1;
  if (target.isRoot) return kAttrDirectory;
  return AttributesOf(st.st_mode, target.host);
}

bool LooksRegularAt(int dirFd, const char* name) {
  struct stat st;
  // A failed look counts as true on purpose: the open that follows then fails with the real errno,
  // so a missing file is reported as not found and not as "not regular".
  return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode);
}

int KeepIfRegular(int fd, struct stat& st) {
  // Takes over the descriptor: on -1 it is already closed, and the caller must not close it again.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // O_NONBLOCK was only needed to keep the open from waiting; later reads should block normally.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenRegularAt(const Target& target, const std::string& hostPath, int flags, int& err) {
  int dirFd = NodeFd(target.dir);
  if (dirFd < 0) {
    err = errno;
    return -1;
  }
  // Set ahead for both refusals, the look before the open and KeepIfRegular after it; only success
  // resets it to 0.
  err = ELOOP;  // reported as "not a regular file"
  if (!LooksRegularAt(dirFd, target.host.c_str())) return -1;
  int fd = ActiveHostFiles().OpenAt(dirFd, target.host.c_str(),
                                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, hostPath);
  if (fd < 0) {
    // ENXIO from a non-blocking open: a FIFO without a reader or a device
    // without its unit, neither of which is a regular file.
    err = errno == ENXIO ? ELOOP : errno;
    return -1;
  }
  struct stat st;
  fd = KeepIfRegular(fd, st);
  if (fd >= 0) err = 0;
  return fd;
}

int DosGetAttrib(std::string_view path) {
  Target target;
  if (!ResolveTarget(path, target)) return -1;
  return TargetAttributes(target);
}

bool DosCanWrite(std::string_view path) {
  int attrib = DosGetAttrib(path);
  if (attrib < 0) return false;
  // Judged from the attribute byte without opening anything, so a writable directory also gives
  // true.
  if ((attrib & kAttrReadOnly) != 0) return FailWith(DosError::kAccessDenied);
  return true;
}

bool DosGetFileInfo(std::string_view path, DosFileInfo& info) {
  Target target;
  if (!ResolveTarget(path, target)) return false;
  if (!target.isRoot && !target.found) return FailWith(DosError::kNotFound);
  const Drive& drive = Dos().drives[target.drive];
  const int dirFd = target.isRoot ? drive.rootFd : NodeFd(target.dir);
  if (dirFd < 0) return FailErrno(errno);
  struct statx stx;
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (target.isRoot ? AT_EMPTY_PATH : 0);
  // With AT_EMPTY_PATH the empty name makes statx describe the root descriptor itself.
  if (statx(dirFd, target.isRoot ? "" : target.host.c_str(), flags, kStatxEntryFacts | STATX_MNT_ID,
            &stx) != 0) {
    return FailErrno(errno);
  }
  return FillInfo(stx, drive, target.host, target.isRoot, info);
}

bool DosGetHandleInfo(int handle, DosFileInfo& info) {
  const OpenFile* file = Handle(handle);
  if (file == nullptr) return FailWith(DosError::kOther);
  struct statx stx;
  if (statx(file->fd, "", AT_EMPTY_PATH, kStatxEntryFacts | STATX_MNT_ID, &stx) != 0) {
    return FailErrno(errno);
  }
  // The hidden attribute needs only the last component: "/a/.b" gives ".b". Without a slash, npos
  // + 1 wraps to 0 and the whole string is used.
  const std::string_view host = file->hostPath;
  return FillInfo(stx, Dos().drives[file->drive], host.substr(host.find_last_of('/') + 1), false,
                  info);
}

bool DosDelete(std::string_view path) {
  Target target;
  if (!ResolveTarget(path, target)) return false;
  if (target.isRoot) return FailWith(DosError::kAccessDenied);
  int attrib = TargetAttributes(target);
  if (attrib < 0) return false;
  // The host's unlink checks the directory's permissions, not the file's, so the read-only rule
  // has to be enforced here.
  if ((attrib & (kAttrDirectory | kAttrReadOnly)) != 0) return FailWith(DosError::kAccessDenied);
  int dirFd = NodeFd(target.dir);
  if (dirFd < 0) return FailErrno(errno);
  struct stat st;
  // The size must be taken before the unlink, as the name is gone afterwards. If this fails, the
  // delete goes on and the cluster count is left alone.
  const bool sized = fstatat(dirFd, target.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!ActiveHostFiles().UnlinkAt(dirFd, target.host.c_str(), TargetHostPath(target))) {
    return FailErrno(errno);
  }
  // Only after the host has deleted the file, so a failed unlink keeps the entry listed.
  RemoveEntry(target.dir, target.code);
  // The drive's used clusters, where they are its tree's, lose the file's.
  const Drive& drive = Dos().drives[target.drive];
  if (sized && drive.belowRoot) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Rounds up to whole clusters: 10,000 bytes in clusters of 4,096 give 14,095 / 4,096 = 3, and
    // an empty file gives 0.
    ForgetClusters(target.drive, (size + drive.clusterBytes - 1) / drive.clusterBytes);
  }
  return true;
}

int DosOpenRead(std::string_view path) {
  Target target;
  if (!ResolveTarget(path, target)) return -1;
  if (target.isRoot || !target.found) {
    FailWith(target.isRoot ? DosError::kAccessDenied : DosError::kNotFound);
    return -1;
  }
  std::string hostPath = TargetHostPath(target);
  int err = 0;
  int fd = OpenRegularAt(target, hostPath, O_RDONLY, err);
  if (fd < 0) {
    FailErrno(err);
    return -1;
  }
  // With handles 0, 1 and 2 open, closing 1 makes the next open return 1.
  std::size_t slot = 0;
  while (slot < g_handles.size() && g_handles[slot].fd >= 0) ++slot;
  if (slot == g_handles.size()) g_handles.emplace_back();
  g_handles[slot].fd = fd;
  g_handles[slot].drive = target.drive;
  g_handles[slot].hostPath = std::move(hostPath);
  return static_cast<int>(slot);
}

std::int64_t DosRead(int handle, void* buffer, std::size_t count) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) {
    FailWith(DosError::kOther);
    return -1;
  }
  return ReadBytes(file->fd, file->hostPath, buffer, count);
}

std::int64_t ReadFully(int fd, std::string_view hostPath, void* buffer, std::size_t count) {
  HostFiles& files = ActiveHostFiles();
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    const std::int64_t n = files.Read(fd, out + done, count - done, hostPath);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have arrived still gives -1; the partial count is not reported.
      return -1;
    }
    // Zero bytes means the end of the file, which is the one way to a short count.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t ReadBytes(int fd, const std::string& hostPath, void* buffer, std::size_t count) {
  // Comes before the read, so that it cannot disturb the errno FailErrno needs.
  PresentIfDue();
  const std::int64_t n = ReadFully(fd, hostPath, buffer, count);
  if (n < 0) FailErrno(errno);
  return n;
}

bool DosSeek(int handle, std::int64_t offset) {
  OpenFile* file = Handle(handle);
  if (file == nullptr || offset < 0) return FailWith(DosError::kOther);
  // lseek accepts an offset past the end; reading there gives 0 bytes.
  if (lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return FailErrno(errno);
  return true;
}

std::int64_t DosTell(int handle) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) {
    FailWith(DosError::kOther);
    return -1;
  }
  off_t at = lseek(file->fd, 0, SEEK_CUR);
  if (at < 0) FailErrno(errno);
  return at;
}

std::int64_t DosFileLength(int handle) {
  OpenFile* file = Handle(handle);
  struct stat st;
  if (file == nullptr) {
    FailWith(DosError::kOther);
    return -1;
  }
  // Asked of the open descriptor each time, so a file that has grown shows its new length.
  if (fstat(file->fd, &st) != 0) {
    FailErrno(errno);
    return -1;
  }
  return st.st_size;
}

void DosClose(int handle) {
  OpenFile* file = Handle(handle);
  // Closing an invalid or already closed handle does nothing and records no error.
  if (file == nullptr) return;
  close(file->fd);
  file->fd = -1;
  file->hostPath.clear();
}

}  // namespace vdx
