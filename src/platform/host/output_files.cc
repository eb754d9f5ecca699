/*
 * Writes output files through a buffer and reads the facts of directory entries. Open checks the
 * descriptor it got, not the path, so the checks and the later writes concern the same file. Write
 * gathers bytes in pending_ and calls Flush once enough are waiting; Close flushes the rest. A
 * failed write sets failed_, which lasts until the next successful Open.
 */
#include "platform/host/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/host_files.h"

namespace vdx {
namespace {

constexpr std::size_t kFlushAt = 256 * 1024;

HostFileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool HostLookAt(const std::string& path, HostFileFacts& facts) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  facts.id = IdOf(st);
  facts.regular = S_ISREG(st.st_mode);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return true;
}

HostOutputFile::~HostOutputFile() {
  if (fd_ >= 0) close(fd_);
}

bool HostOutputFile::Open(const std::string& path, const std::vector<HostFileId>& keep) {
  // A file already open is left as it is; Close must come first.
  if (fd_ >= 0) return false;
  // Not emptied before it is known to be a regular file of its own; never
  // blocking on a FIFO, never through a symbolic link.
  const int fd = ActiveHostFiles().OpenAt(
      AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666, path);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // Compared by device and inode, so a hard link to a kept file is found under its other name.
    for (const HostFileId& other : keep) ok = ok && !(other == IdOf(st));
  }
  const int flags = ok ? fcntl(fd, F_GETFL) : -1;
  if (!ok || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  failed_ = false;
  path_ = path;
  pending_.clear();
  id_ = IdOf(st);
  return true;
}

bool HostOutputFile::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  pending_.append(bytes);
  return pending_.size() < kFlushAt || Flush();
}

bool HostOutputFile::Flush() {
  std::string_view rest = pending_;
  while (!rest.empty() && !failed_) {
    const std::int64_t n = ActiveHostFiles().Write(fd_, rest.data(), rest.size(), path_);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since trying again without progress could loop for ever.
    if (n <= 0) {
      failed_ = true;
      break;
    }
    // A write may take only part of the bytes; the loop goes on with the remainder.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
  return !failed_;
}

bool HostOutputFile::Close() {
  if (fd_ < 0) return false;
  bool ok = Flush();
  // Called even after a failed flush, so that the descriptor is released; some file systems report
  // a write error only here.
  if (close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

}  // namespace vdx
