// Located files and their readers.
#include "platform/dos/file_reader.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_state.h"
#include "platform/host/host_files.h"

namespace vdx {
namespace {

constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
static_assert(kNoDirNode == kNoNode);

// Host names from the drive root down to `node`, each followed by '/'. A
// directory on the way without a table is listed when `mayList` (main thread
// only); otherwise the path is not found. The names are met from the node
// up: the path is written backwards and turned round at the end, so a deep
// directory costs its path's length, not its square.
bool RelativeDirPath(std::uint32_t node, bool mayList, std::string& out) {
  out.clear();
  InlineName buffer;
  for (std::uint32_t at = node; NodeParent(at) != kNoNode; at = NodeParent(at)) {
    const std::uint32_t parent = NodeParent(at);
    std::string_view host;
    if (!(mayList ? EnsureListed(parent) : NodeListed(parent)) ||
        !FindEntry(parent, NodeCode(at), host, buffer)) {
      return false;
    }
    out += '/';
    out.append(host.rbegin(), host.rend());
  }
  std::reverse(out.begin(), out.end());
  return true;
}

// One component at a time, never through a link: for hosts without
// openat2, and for a bind mount of the drive's own filesystem, which
// openat2 refuses to cross. The last component is opened with `lastFlags`.
int OpenByComponents(HostFiles& files, int rootFd, const std::string& relative, int lastFlags,
                     std::string_view hostPath) {
  int dirFd = rootFd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const bool last = slash == std::string::npos;
    const std::string part = relative.substr(start, last ? std::string::npos : slash - start);
    const int next = last ? files.OpenAt(dirFd, part.c_str(), lastFlags, 0, hostPath)
                          : files.OpenAt(dirFd, part.c_str(), kDirFlags, 0, {});
    const int err = errno;
    if (dirFd != rootFd) close(dirFd);
    if (next < 0 || last) {
      errno = err;
      return next;
    }
    dirFd = next;
    start = slash + 1;
  }
}

// A path the host takes in one call (shorter than PATH_MAX).
int OpenPathBelow(int dirFd, const std::string& relative, int flags, std::string_view hostPath) {
  HostFiles& files = ActiveHostFiles();
  const int fd = files.OpenBeneath(dirFd, relative.c_str(), flags, hostPath);
  if (fd >= 0) return fd;
  if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == E2BIG || errno == EAGAIN) {
    return OpenByComponents(files, dirFd, relative, flags, hostPath);
  }
  return -1;
}

// A path of any length, in pieces of whole components that the host takes
// in one call, each opened below the directory the piece before it opened
// (a deep tree's paths are far longer than PATH_MAX).
int OpenBelowRoot(int rootFd, const std::string& relative, int flags, std::string_view hostPath) {
  if (relative.size() < PATH_MAX) return OpenPathBelow(rootFd, relative, flags, hostPath);
  int dirFd = rootFd;
  std::size_t start = 0;
  for (;;) {
    const bool last = relative.size() - start < PATH_MAX;
    const std::size_t end = last ? relative.size() : relative.rfind('/', start + PATH_MAX - 1);
    int next = -1;
    if (!last && (end == std::string::npos || end <= start)) {
      errno = ENAMETOOLONG;  // a single name longer than any the host makes
    } else {
      next = OpenPathBelow(dirFd, relative.substr(start, end - start), last ? flags : kDirFlags,
                           last ? hostPath : std::string_view());
    }
    const int err = errno;
    if (dirFd != rootFd) close(dirFd);
    if (next < 0 || last) {
      errno = err;
      return next;
    }
    dirFd = next;
    start = end + 1;
  }
}

bool WrappedHostFiles() { return &ActiveHostFiles() != &PosixHostFiles(); }

// The location of the entry `host` of a located directory.
void FillLocation(const DosDirLocation& dir, std::string_view host, DosFileLocation& location) {
  location.drive = dir.drive;
  location.rootFd = dir.rootFd;
  location.relative.reserve(dir.relative.size() + host.size());
  location.relative = dir.relative;
  location.relative += host;
  if (WrappedHostFiles()) {
    location.hostPath = Dos().drives[dir.drive].hostRoot;
    if (location.hostPath.empty() || location.hostPath.back() != '/') location.hostPath += '/';
    location.hostPath += location.relative;
  }
}

// KeepIfRegular for a descriptor opened with kFileFlags: O_NONBLOCK is the
// only status flag to drop, so one call does it.
int KeepIfRegularFile(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, 0);
  return fd;
}

// The entry `code` of a located directory, listing the directory first when
// it has no table yet, or once more when the entry is missing (it may have
// been made since the directory was listed).
bool FindOrListAgain(std::uint32_t node, ShortCode code, std::string_view& host) {
  const bool freshList = !NodeListed(node);
  if (!EnsureListed(node)) return false;
  if (FindEntry(node, code, host)) return true;
  const int fd = freshList ? -1 : NodeFd(node);
  if (fd < 0 || !ListDirectory(node, fd, Dos().drives[NodeDrive(node)].mount, nullptr) ||
      !FindEntry(node, code, host)) {
    return FailWith(DosError::kNotFound);
  }
  return true;
}

// The entry of the subdirectory `name` of the directory `parent`, found as
// FindOrListAgain finds it. `host` is valid until the next lookup.
bool FindSubdirectory(std::uint32_t parent, std::string_view name, ShortCode& code,
                      std::string_view& host) {
  std::string dosName;
  if (!DosNameOf(name, dosName, code)) return FailWith(DosError::kNotFound);
  return FindOrListAgain(parent, code, host);
}

}  // namespace

void DosUseOwnDescriptorTable() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer knows one descriptor table for the whole process: the
  // same number open in two tables would look to it like one descriptor
  // closed on one thread while another uses it. Its builds share the table.
  return;
#else
  // The kernel allocates and frees a table's descriptors under one lock;
  // with a table each, the threads take only their own.
  unshare(CLONE_FILES);
#endif
}

bool DosLocateDirectory(std::string_view path, DosDirLocation& location) {
  location = DosDirLocation();
  int drive = 0;
  std::uint32_t node = kNoNode;
  if (!ResolveDirectory(path, drive, node)) return false;
  if (!RelativeDirPath(node, true, location.relative)) return FailWith(DosError::kNotFound);
  // Its table, for finding its files from any thread.
  if (!EnsureListed(node)) return false;
  location.drive = drive;
  location.rootFd = Dos().drives[drive].rootFd;
  location.node = node;
  return true;
}

bool DosLocateSubdirectoryNode(std::uint32_t parent, std::string_view name, std::uint32_t& node) {
  node = kNoNode;
  ShortCode code = 0;
  std::string_view host;
  if (parent == kNoNode || Dos().drives[NodeDrive(parent)].rootFd < 0) {
    return FailWith(DosError::kNotFound);
  }
  if (!FindSubdirectory(parent, name, code, host)) return false;
  const std::uint32_t child = ChildNode(parent, code);
  if (!EnsureListed(child)) return false;
  node = child;
  return true;
}

bool DosLocateSubdirectory(const DosDirLocation& parent, std::string_view name,
                           DosDirLocation& location) {
  location = DosDirLocation();
  if (parent.rootFd < 0) return FailWith(DosError::kNotFound);
  std::uint32_t node = kNoNode;
  std::string_view host;
  if (!DosLocateSubdirectoryNode(parent.node, name, node)) return false;
  if (!FindEntry(parent.node, NodeCode(node), host)) return FailWith(DosError::kNotFound);
  location.relative.reserve(parent.relative.size() + host.size() + 1);
  location.relative = parent.relative;
  location.relative += host;
  location.relative += '/';
  location.drive = parent.drive;
  location.rootFd = parent.rootFd;
  location.node = node;
  return true;
}

bool DosRelocateDirectory(std::uint32_t node, DosDirLocation& location) {
  location = DosDirLocation();
  if (node == kNoNode) return false;
  const int drive = NodeDrive(node);
  const int rootFd = Dos().drives[drive].rootFd;
  if (rootFd < 0) return false;
  std::string relative;
  if (!RelativeDirPath(node, false, relative)) return false;
  location.drive = drive;
  location.rootFd = rootFd;
  location.node = node;
  location.relative = std::move(relative);
  return true;
}

bool DosLocateInDirectory(const DosDirLocation& dir, std::string_view name,
                          DosFileLocation& location) {
  location = DosFileLocation();
  ShortCode code = 0;
  std::string_view host;
  if (dir.rootFd < 0 || !EncodeShortNameAnyCase(name, code)) {
    return FailWith(DosError::kNotFound);
  }
  if (!FindOrListAgain(dir.node, code, host)) return false;
  FillLocation(dir, host, location);
  return true;
}

bool DosFindInDirectory(const DosDirLocation& dir, std::string_view name,
                        DosFileLocation& location) {
  location = DosFileLocation();
  ShortCode code = 0;
  std::string_view host;
  InlineName buffer;
  if (dir.rootFd < 0 || !EncodeShortNameAnyCase(name, code) || !NodeListed(dir.node) ||
      !FindEntry(dir.node, code, host, buffer)) {
    return false;
  }
  FillLocation(dir, host, location);
  return true;
}

bool DosLocateFile(std::string_view path, DosFileLocation& location) {
  location = DosFileLocation();
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos)
    cut = path.size() >= 2 && path[1] == ':' ? 1 : std::string_view::npos;
  const std::string_view dirPath =
      cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  DosDirLocation dir;
  if (!DosLocateDirectory(dirPath.empty() ? std::string_view(".") : dirPath, dir)) return false;
  return DosLocateInDirectory(dir, name, location);
}

DosDirReader::~DosDirReader() { Close(); }

bool DosDirReader::Open(const DosDirLocation& dir) {
  Close();
  dir_ = &dir;
  if (dir.rootFd < 0) return false;
  if (dir.relative.empty()) {
    fd_ = dir.rootFd;
    return true;
  }
  // The located path ends in '/'; the open takes it without.
  const std::string path = dir.relative.substr(0, dir.relative.size() - 1);
  fd_ = OpenBelowRoot(dir.rootFd, path, kDirFlags, {});
  own_ = fd_ >= 0;
  return fd_ >= 0;
}

void DosDirReader::Close() {
  if (own_) close(fd_);
  fd_ = -1;
  own_ = false;
  dir_ = nullptr;
}

DosReader::~DosReader() { Close(); }

DosReader::DosReader(DosReader&& other) noexcept
    : fd_(other.fd_), id_(other.id_), size_(other.size_), hostPath_(std::move(other.hostPath_)) {
  other.fd_ = -1;
}

DosReader& DosReader::operator=(DosReader&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    id_ = other.id_;
    size_ = other.size_;
    hostPath_ = std::move(other.hostPath_);
    other.fd_ = -1;
  }
  return *this;
}

bool DosReader::Open(const DosFileLocation& location) {
  Close();
  if (location.rootFd < 0 || location.relative.empty()) return false;
  hostPath_ = location.hostPath;
  // The open itself refuses links on the way.
  if (!LooksRegularAt(location.rootFd, location.relative.c_str())) return false;
  int fd = OpenBelowRoot(location.rootFd, location.relative, kFileFlags, hostPath_);
  if (fd < 0) return false;
  struct stat st;
  fd = KeepIfRegularFile(fd, st);
  if (fd < 0) return false;
  fd_ = fd;
  id_ = DosFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void DosDirReader::Look(std::string_view name, DosDirEntry& entry) const {
  entry.state = DosOpenIn::kNotInTable;
  entry.inode = 0;
  entry.length = 0;
  ShortCode code = 0;
  std::string_view host;
  InlineName buffer;
  if (dir_ == nullptr || !EncodeShortNameAnyCase(name, code) || !NodeListed(dir_->node) ||
      !FindEntry(dir_->node, code, host, buffer)) {
    return;
  }
  entry.state = DosOpenIn::kNotOpenable;
  if (fd_ < 0 || host.size() >= sizeof entry.host) return;
  host.copy(entry.host, host.size());
  entry.host[host.size()] = '\0';
  entry.length = static_cast<std::uint8_t>(host.size());
  // Only a regular file is opened; an entry that cannot be looked at is left
  // to the open, which refuses anything else.
  struct stat st;
  if (fstatat(fd_, entry.host, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return;
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
  }
  entry.state = DosOpenIn::kOpen;
}

bool DosDirReader::Info(std::string_view name, DosFileInfo& info) const {
  ShortCode code = 0;
  std::string_view host;
  InlineName buffer;
  if (dir_ == nullptr || fd_ < 0 || !EncodeShortNameAnyCase(name, code) ||
      !NodeListed(dir_->node) || !FindEntry(dir_->node, code, host, buffer)) {
    return false;
  }
  char hostName[256];
  if (host.size() >= sizeof hostName) return false;
  host.copy(hostName, host.size());
  hostName[host.size()] = '\0';
  return LookAtEntryInfo(fd_, hostName, Dos().drives[dir_->drive], info);
}

DosOpenIn DosReader::OpenIn(const DosDirReader& dir, std::string_view name) {
  DosDirEntry entry;
  dir.Look(name, entry);
  return OpenLooked(dir, entry);
}

DosOpenIn DosReader::OpenLooked(const DosDirReader& dir, const DosDirEntry& entry) {
  Close();
  if (entry.state != DosOpenIn::kOpen) return entry.state;
  hostPath_.clear();
  if (WrappedHostFiles()) {
    DosFileLocation location;
    FillLocation(*dir.dir_, std::string_view(entry.host, entry.length), location);
    hostPath_ = std::move(location.hostPath);
  }
  // One component below the directory, opened without following a link.
  int fd = ActiveHostFiles().OpenAt(dir.fd_, entry.host, kFileFlags, 0, hostPath_);
  if (fd < 0) return DosOpenIn::kNotOpenable;
  struct stat st;
  fd = KeepIfRegularFile(fd, st);
  if (fd < 0) return DosOpenIn::kNotOpenable;
  fd_ = fd;
  id_ = DosFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  size_ = static_cast<std::uint64_t>(st.st_size);
  return DosOpenIn::kOpen;
}

std::int64_t DosReader::Read(void* buffer, std::size_t count) {
  // Called on the reading threads: no drawing here (the main thread draws
  // while it waits for them) and no DOS error recorded.
  if (fd_ < 0) return -1;
  return ReadFully(fd_, hostPath_, buffer, count);
}

std::int64_t DosReader::ReadCached(void* buffer, std::size_t count) {
  // Wrapped host files see every read: they get the plain Read.
  if (fd_ < 0 || WrappedHostFiles()) return kNotCached;
  iovec io = {buffer, count};
  const ssize_t n = preadv2(fd_, &io, 1, 0, RWF_NOWAIT);
  return n >= 0 && static_cast<std::size_t>(n) == count ? n : kNotCached;
}

void DosReader::WillRead(std::uint64_t bytes) {
  if (fd_ >= 0) posix_fadvise(fd_, 0, static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
}

bool DosReader::Seek(std::uint64_t offset) {
  return fd_ >= 0 && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void DosReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace vdx
