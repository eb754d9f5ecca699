#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vdx {
namespace {

class PosixFiles final : public HostFiles {
 public:
  int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view) override {
    return openat(dirFd, name, flags, mode);
  }
  int OpenBeneath(int dirFd, const char* relative, int flags, std::string_view) override {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, dirFd, relative, &how, sizeof how));
  }
  std::int64_t Read(int fd, void* buffer, std::size_t count, std::string_view) override {
    return read(fd, buffer, count);
  }
  std::int64_t Write(int fd, const void* data, std::size_t count, std::string_view) override {
    return write(fd, data, count);
  }
  bool UnlinkAt(int dirFd, const char* name, std::string_view) override {
    return unlinkat(dirFd, name, 0) == 0;
  }
  bool ListDirectory(int dirFd, const HostDirVisit& visit) override {
    std::size_t entries = 0;
    return List(dirFd, visit, Leave::kNothing, entries);
  }
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override {
    return List(dirFd, visit, Leave::kAllButDirectories, entries);
  }
  bool ListDirectoryLeavingFiles(int dirFd, const HostDirVisit& visit) override {
    std::size_t entries = 0;
    return List(dirFd, visit, Leave::kRegularFiles, entries);
  }
  bool LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) override;
  bool RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to, bool noReplace,
                std::string_view) override {
    return renameat2(fromDirFd, from, toDirFd, to, noReplace ? RENAME_NOREPLACE : 0) == 0;
  }

 private:
  // The entries whose type, as the directory records it, spares them the
  // look: they are passed on with `lookedAt` false.
  enum class Leave { kNothing, kAllButDirectories, kRegularFiles };
  // The listings.
  static bool List(int dirFd, const HostDirVisit& visit, Leave leave, std::size_t& entries);
};

// As much as the C library's own directory streams read at once.
constexpr std::size_t kRecordBufferBytes = 32 * 1024;

constexpr unsigned kStatxWanted =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_MNT_ID;

// The buffer a thread reads directory records into, made at its first
// listing and kept for its next ones: the walk's workers list thousands of
// directories a second, and a buffer allocated for each listing would have
// them wait for one another in the allocator.
char* RecordBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (buffer == nullptr) buffer = std::make_unique_for_overwrite<char[]>(kRecordBufferBytes);
  return buffer.get();
}

// Looks at the entry `name` of `dirFd` and hands it to `visit`, unless it
// vanished or cannot be looked at.
void LookAt(int dirFd, const char* name, const HostDirVisit& visit) {
  struct statx stx;
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxWanted, &stx) != 0) return;
  HostDirEntry entry;
  entry.name = name;
  entry.mode = stx.stx_mode;
  entry.size = stx.stx_size;
  entry.mtime = stx.stx_mtime.tv_sec;
  entry.mtimeNsec = stx.stx_mtime.tv_nsec;
  entry.ctime = stx.stx_ctime.tv_sec;
  entry.ctimeNsec = stx.stx_ctime.tv_nsec;
  entry.inode = stx.stx_ino;
  entry.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  entry.mountId = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
  visit(entry);
}

bool PosixFiles::LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) {
  while (!names.empty()) {
    const std::size_t end = names.find('\0');
    if (end == std::string_view::npos) break;
    LookAt(dirFd, names.data(), visit);
    names.remove_prefix(end + 1);
  }
  return true;
}

bool PosixFiles::List(int dirFd, const HostDirVisit& visit, Leave leave, std::size_t& entries) {
  entries = 0;
  // A descriptor of its own, so that the caller's keeps its read position.
  const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return false;
  char* const buffer = RecordBuffer();
  int err = 0;
  for (;;) {
    const ssize_t got = getdents64(listFd, buffer, kRecordBufferBytes);
    if (got <= 0) {
      // A directory removed since it was opened reads as empty (ENOENT), as
      // the C library's directory streams take it.
      if (got < 0 && errno != ENOENT) err = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* de = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += de->d_reclen;
      const char* name = de->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      ++entries;
      const bool left = leave == Leave::kAllButDirectories
                            ? de->d_type != DT_DIR && de->d_type != DT_UNKNOWN
                            : leave == Leave::kRegularFiles && de->d_type == DT_REG;
      if (left) {
        HostDirEntry entry;
        entry.name = name;
        entry.mode = DTTOIF(de->d_type);
        entry.lookedAt = false;
        visit(entry);
        continue;
      }
      LookAt(listFd, name, visit);
    }
  }
  close(listFd);
  if (err != 0) {
    errno = err;
    return false;
  }
  return true;
}

PosixFiles g_posix;
// Read by the walk's workers on their threads too.
std::atomic<HostFiles*> g_active{&g_posix};

}  // namespace

bool HostFiles::ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) {
  entries = 0;
  return ListDirectory(dirFd, [&](const HostDirEntry& entry) {
    ++entries;
    if (S_ISDIR(entry.mode)) visit(entry);
  });
}

HostFiles& PosixHostFiles() { return g_posix; }

HostFiles& ActiveHostFiles() { return *g_active.load(std::memory_order_acquire); }

void SetHostFiles(HostFiles* files) {
  g_active.store(files != nullptr ? files : &g_posix, std::memory_order_release);
}

}  // namespace vdx
