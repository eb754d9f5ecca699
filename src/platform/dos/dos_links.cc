// Names of one host file, links and clones in place of copies, and the trash
// directory.
#include "platform/dos/dos_links.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_state.h"
#include "platform/host/host_files.h"

namespace vdx {
namespace {

// A directory descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A file's own directory and name, resolved from its DOS path.
struct Located {
  Target target;
  Fd dir;
  struct stat st = {};
};

// False (error recorded) unless the path names a regular file, which
// `out` then holds with its directory open.
bool LocateFile(std::string_view path, Located& out) {
  if (!ResolveTarget(path, out.target)) return false;
  if (out.target.isRoot) return FailWith(DosError::kAccessDenied);
  if (!out.target.found) return FailWith(DosError::kNotFound);
  out.dir.reset(OpenNodeFd(out.target.dir));
  if (out.dir.get() < 0) return FailErrno(errno);
  if (fstatat(out.dir.get(), out.target.host.c_str(), &out.st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailErrno(errno);
  }
  if (!S_ISREG(out.st.st_mode)) return FailWith(DosError::kNotRegular);
  return true;
}

// A short-lived name in the file's directory that no listing shows (it
// begins with a dot) and no other run uses; short, so that it fits wherever
// the file's own name does.
std::string TemporaryName(int attempt) {
  return ".vdx-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// Still the file that was looked at: the same inode, a regular file.
bool StillThere(int dirFd, const std::string& name, const struct stat& before) {
  struct stat now;
  return fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
         now.st_ino == before.st_ino && now.st_dev == before.st_dev;
}

// Makes the reflink copy of `source` under `name` in `dirFd` with `like`'s owner,
// group, mode and times. The outcome; on failure nothing is left under
// `name`.
ReplaceOutcome MakeClone(int sourceFd, int dirFd, const std::string& name, const struct stat& like,
                         std::string_view hostPath) {
  HostFiles& files = ActiveHostFiles();
  const int fd =
      files.OpenAt(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, hostPath);
  if (fd < 0) return ReplaceOutcome::kFailed;
  ReplaceOutcome outcome = ReplaceOutcome::kReplaced;
  if (ioctl(fd, FICLONE, sourceFd) != 0) {
    outcome = errno == EXDEV ? ReplaceOutcome::kOtherFilesystem
              : (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOTTY)
                  ? ReplaceOutcome::kCannotClone
                  : ReplaceOutcome::kFailed;
  } else if (fchown(fd, like.st_uid, like.st_gid) != 0) {
    outcome = ReplaceOutcome::kOtherOwnerOrMode;
  } else {
    const struct timespec times[2] = {like.st_atim, like.st_mtim};
    if (fchmod(fd, like.st_mode & 07777) != 0 || futimens(fd, times) != 0) {
      outcome = ReplaceOutcome::kFailed;
    }
  }
  if (close(fd) != 0 && outcome == ReplaceOutcome::kReplaced) outcome = ReplaceOutcome::kFailed;
  if (outcome != ReplaceOutcome::kReplaced) unlinkat(dirFd, name.c_str(), 0);
  return outcome;
}

// The host names from the drive's directory down to the directory that
// holds the target.
bool RelativeDirectories(const Target& target, std::vector<std::string>& names) {
  std::string dir;
  if (!NodeHostPath(target.dir, dir)) return false;
  const std::string& root = Dos().drives[target.drive].hostRoot;
  if (dir.compare(0, root.size(), root) != 0) return false;
  std::string rest = dir.substr(root.size());
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > at) names.push_back(rest.substr(at, slash - at));
    at = slash + 1;
  }
  return true;
}

// Opens (making it first when missing) the directory `name` in `parentFd`.
int EnterTrashDirectory(int parentFd, const std::string& name) {
  if (mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Moves `name` of `fromFd` to `to` in `toFd` unless `to` exists: renameat2
// where the filesystem promises not to replace, else a new link and the old
// name's removal, which fails the same way on an existing name.
bool MoveWithoutReplacing(int fromFd, const std::string& name, int toFd, const std::string& to,
                          std::string_view hostPath) {
  HostFiles& files = ActiveHostFiles();
  if (files.RenameAt(fromFd, name.c_str(), toFd, to.c_str(), true, hostPath)) return true;
  if (errno != EINVAL) return false;
  if (linkat(fromFd, name.c_str(), toFd, to.c_str(), 0) != 0) return false;
  if (files.UnlinkAt(fromFd, name.c_str(), hostPath)) return true;
  const int err = errno;
  unlinkat(toFd, to.c_str(), 0);
  errno = err;
  return false;
}

}  // namespace

std::uint64_t DosDriveDevice(int drive) {
  const Drive* mapped = MappedDrive(drive);
  return mapped != nullptr ? static_cast<std::uint64_t>(mapped->mount.device) : 0;
}

bool DosCanonicalHostDir(const std::string& path, std::string& canonical) {
  char* resolved = realpath(path.c_str(), nullptr);
  struct stat st;
  const bool directory = resolved != nullptr && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
  if (directory) canonical = resolved;
  std::free(resolved);
  return directory;
}

bool DosLookAtLinks(std::string_view path, DosLinkFacts& facts) {
  Located file;
  if (!LocateFile(path, file)) return false;
  facts.device = static_cast<std::uint64_t>(file.st.st_dev);
  facts.inode = static_cast<std::uint64_t>(file.st.st_ino);
  facts.links = static_cast<std::uint64_t>(file.st.st_nlink);
  facts.owner = file.st.st_uid;
  facts.group = file.st.st_gid;
  facts.mode = file.st.st_mode & 07777;
  facts.size = static_cast<std::uint64_t>(file.st.st_size);
  facts.mtimeNs =
      static_cast<std::int64_t>(file.st.st_mtim.tv_sec) * 1000000000 + file.st.st_mtim.tv_nsec;
  facts.hostPath = TargetHostPath(file.target);
  return true;
}

ReplaceOutcome DosReplaceByLink(std::string_view path, std::uint64_t inode,
                                std::string_view keptPath, std::uint64_t keptInode, LinkKind kind) {
  Located file;
  Located kept;
  if (!LocateFile(path, file) || !LocateFile(keptPath, kept)) return ReplaceOutcome::kChanged;
  if (file.st.st_ino != inode || kept.st.st_ino != keptInode) return ReplaceOutcome::kChanged;
  if (file.st.st_dev != kept.st.st_dev) return ReplaceOutcome::kOtherFilesystem;
  if (file.st.st_ino == kept.st.st_ino) return ReplaceOutcome::kChanged;
  if (kind == LinkKind::kHard &&
      (file.st.st_uid != kept.st.st_uid || file.st.st_gid != kept.st.st_gid ||
       (file.st.st_mode & 07777) != (kept.st.st_mode & 07777))) {
    return ReplaceOutcome::kOtherOwnerOrMode;
  }
  const std::string hostPath = TargetHostPath(file.target);
  const std::string& name = file.target.host;

  Fd source;
  if (kind == LinkKind::kReflink) {
    source.reset(ActiveHostFiles().OpenAt(kept.dir.get(), kept.target.host.c_str(),
                                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0,
                                          TargetHostPath(kept.target)));
    struct stat st;
    if (source.get() < 0) return ReplaceOutcome::kFailed;
    if (fstat(source.get(), &st) != 0 || st.st_ino != kept.st.st_ino) {
      return ReplaceOutcome::kChanged;
    }
  }
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryName(attempt);
    if (kind == LinkKind::kReflink) {
      const ReplaceOutcome made =
          MakeClone(source.get(), file.dir.get(), temporary, file.st, hostPath);
      if (made == ReplaceOutcome::kReplaced) break;
      if (errno == EEXIST && attempt < 100) continue;
      return made;
    }
    if (linkat(kept.dir.get(), kept.target.host.c_str(), file.dir.get(), temporary.c_str(), 0) ==
        0) {
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    return errno == EXDEV ? ReplaceOutcome::kOtherFilesystem : ReplaceOutcome::kFailed;
  }
  // The file may have been replaced while the new name was made.
  if (!StillThere(file.dir.get(), name, file.st)) {
    unlinkat(file.dir.get(), temporary.c_str(), 0);
    return ReplaceOutcome::kChanged;
  }
  if (!ActiveHostFiles().RenameAt(file.dir.get(), temporary.c_str(), file.dir.get(), name.c_str(),
                                  false, hostPath)) {
    unlinkat(file.dir.get(), temporary.c_str(), 0);
    return ReplaceOutcome::kFailed;
  }
  // The drive's used clusters, where they are its tree's, lose a hard-linked
  // file's last name (a reflink copy's blocks are the filesystem's to share).
  const Drive& drive = Dos().drives[file.target.drive];
  if (kind == LinkKind::kHard && drive.belowRoot && file.st.st_nlink == 1) {
    const auto size = static_cast<std::uint64_t>(file.st.st_size);
    ForgetClusters(file.target.drive, (size + drive.clusterBytes - 1) / drive.clusterBytes);
  }
  return ReplaceOutcome::kReplaced;
}

TrashOutcome DosMoveToTrash(std::string_view path, const std::string& trashDir,
                            std::string& movedTo) {
  Located file;
  if (!LocateFile(path, file)) return TrashOutcome::kFailed;
  if ((file.st.st_mode & S_IWUSR) == 0) {
    FailWith(DosError::kAccessDenied);
    return TrashOutcome::kReadOnly;
  }
  Fd dir(open(trashDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat trashSt;
  if (dir.get() < 0 || fstat(dir.get(), &trashSt) != 0) {
    FailErrno(errno);
    return TrashOutcome::kFailed;
  }
  if (trashSt.st_dev != file.st.st_dev) return TrashOutcome::kOtherFilesystem;
  std::vector<std::string> names;
  if (!RelativeDirectories(file.target, names)) return TrashOutcome::kFailed;
  std::string destination = trashDir;
  for (const std::string& name : names) {
    dir.reset(EnterTrashDirectory(dir.get(), name));
    if (dir.get() < 0) {
      FailErrno(errno);
      return TrashOutcome::kFailed;
    }
    destination += "/" + name;
  }
  const std::string hostPath = TargetHostPath(file.target);
  const std::string& name = file.target.host;
  for (int suffix = 0;; ++suffix) {
    const std::string candidate = suffix == 0 ? name : name + "." + std::to_string(suffix);
    if (MoveWithoutReplacing(file.dir.get(), name, dir.get(), candidate, hostPath)) {
      movedTo = destination + "/" + candidate;
      break;
    }
    const int err = errno;
    if (err != EEXIST) {
      FailErrno(err);
      return err == EXDEV ? TrashOutcome::kOtherFilesystem : TrashOutcome::kFailed;
    }
  }
  RemoveEntry(file.target.dir, file.target.code);
  const Drive& drive = Dos().drives[file.target.drive];
  if (drive.belowRoot && file.st.st_nlink == 1) {
    const auto size = static_cast<std::uint64_t>(file.st.st_size);
    ForgetClusters(file.target.drive, (size + drive.clusterBytes - 1) / drive.clusterBytes);
  }
  return TrashOutcome::kMoved;
}

}  // namespace vdx
