#include "platform/host/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/host_files.h"

namespace vdx {
namespace {

constexpr std::size_t kFlushAt = 256 * 1024;
// Names tried for the temporary file before giving up: another program
// (or another run) may hold the first ones.
constexpr int kTemporaryTries = 100;

HostFileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The directory part of a path ("." for a bare name) and the entry's name.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// A name beside the target, hidden, and telling whose it is should it ever
// be left behind (a crash, a power cut). The open that creates it fails
// when a file has the name already; the next attempt has another.
std::string TemporaryName(const std::string& directory, const std::string& name, int attempt) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".vdx-%ld-%d", static_cast<long>(getpid()), attempt);
  return (directory == "/" ? "/" : directory + "/") + "." + name + suffix;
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

HostOutputFile::~HostOutputFile() { Abandon(); }

void HostOutputFile::Abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temporary_.c_str());
}

bool HostOutputFile::Open(const std::string& path, const std::vector<HostFileId>& keep,
                          const std::vector<HostOutputPlace>& keepPlaces) {
  if (fd_ >= 0) return false;
  std::string directory, name;
  SplitPath(path, directory, name);
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const HostOutputPlace place{IdOf(st), name};
  for (const HostOutputPlace& other : keepPlaces) {
    if (other == place) return false;
  }

  // What is there now is replaced only when it is a regular file of its own
  // that its owner may write.
  std::optional<HostFileId> replaced;
  mode_t mode = 0;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
    for (const HostFileId& other : keep) {
      if (other == IdOf(st)) return false;
    }
    replaced = IdOf(st);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }

  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0 && attempt < kTemporaryTries; ++attempt) {
    temporary = TemporaryName(directory, name, attempt);
    fd = ActiveHostFiles().OpenAt(AT_FDCWD, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, path);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The file it replaces keeps its permissions; a new one has those of any
  // new file (0666 less the umask).
  if (replaced && fchmod(fd, mode) != 0) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  fd_ = fd;
  failed_ = false;
  path_ = path;
  temporary_ = std::move(temporary);
  pending_.clear();
  place_ = place;
  replaced_ = replaced;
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
  // A full disk may show only when the data goes out (a network file
  // system): the sync comes before the rename, so that the target is never
  // replaced by a file that is short on the disk.
  if (!Flush() || fsync(fd_) != 0) {
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 || rename(temporary_.c_str(), path_.c_str()) != 0) {
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

}  // namespace vdx
