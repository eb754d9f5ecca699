// The host calls through which the DOS services open, read, write and delete
// files and list directories, behind one interface: the program uses the
// POSIX implementation; a test installs a wrapper that fails chosen calls or
// records what happened.
//
// Each call on a file names it by its full host path as well, for a wrapper
// to recognise it by (empty where the caller does not know it); the POSIX
// implementation does not use it. A listing names its directory by
// descriptor alone: the walk's workers list directories whose paths they
// never build.
#ifndef VDX_PLATFORM_HOST_HOST_FILES_H_
#define VDX_PLATFORM_HOST_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vdx {

// One entry of a directory being listed, looked at without following a
// symbolic link or mounting anything.
struct HostDirEntry {
  std::string_view name;       // valid during the call it is handed to
  std::uint32_t mode = 0;      // type and permission bits, as st_mode
  std::uint64_t size = 0;      // in bytes
  std::int64_t mtime = 0;      // st_mtim: seconds since the epoch
  std::int64_t mtimeNsec = 0;  // and nanoseconds
  std::int64_t ctime = 0;      // st_ctim: seconds since the epoch
  std::int64_t ctimeNsec = 0;  // and nanoseconds
  std::uint64_t inode = 0;
  std::uint64_t device = 0;   // the file system's device number (a dev_t)
  std::uint64_t mountId = 0;  // 0 when the host does not report mount ids
  // False for an entry ListDirectories or ListDirectoryLeavingFiles passes
  // on without looking at it: of such an entry only the name and the type
  // bits of `mode` (as the directory records them) are set.
  bool lookedAt = true;
};
// Called once for every entry of a listing, in the order the directory
// returns them.
using HostDirVisit = std::function<void(const HostDirEntry& entry)>;

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // openat(2) of `name` in the directory `dirFd`: a descriptor, or -1 with
  // errno set.
  virtual int OpenAt(int dirFd, const char* name, int flags, int mode,
                     std::string_view hostPath) = 0;
  // openat2(2) of the path `relative` below the directory `dirFd`, resolved
  // without following any symbolic link, without leaving `dirFd` and without
  // crossing into another mount: a descriptor, or -1 with errno set (ENOSYS
  // where the host has no openat2).
  virtual int OpenBeneath(int dirFd, const char* relative, int flags,
                          std::string_view hostPath) = 0;
  // read(2): the bytes read (0 at the end of the file), or -1 with errno set.
  virtual std::int64_t Read(int fd, void* buffer, std::size_t count, std::string_view hostPath) = 0;
  // write(2): the bytes written, or -1 with errno set.
  virtual std::int64_t Write(int fd, const void* data, std::size_t count,
                             std::string_view hostPath) = 0;
  // unlinkat(2) of the file `name` in `dirFd`: true, or false with errno set.
  virtual bool UnlinkAt(int dirFd, const char* name, std::string_view hostPath) = 0;
  // Lists the directory open as `dirFd`, which stays open and untouched (its
  // read position included): `visit` sees every entry but "." and "..",
  // except those that vanish or cannot be looked at before they are. True
  // once the whole directory was read; false, with errno set, when it could
  // not be opened for reading or a read failed (`visit` may have seen some
  // entries). Safe on any thread.
  virtual bool ListDirectory(int dirFd, const HostDirVisit& visit) = 0;
  // Lists the directory open as `dirFd` as ListDirectory does, for its
  // directories only: `visit` sees every entry that is a directory, and may
  // see others too; entries the directory's own records tell are no
  // directories are not looked at (they may be passed on with `lookedAt`
  // false). `entries` is set to how many entries (but "." and "..") were
  // read. Safe on any thread. This one lists them all and passes the
  // directories on.
  virtual bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries);
  // Lists the directory open as `dirFd` as ListDirectory does, except that
  // the entries the directory's own records tell are regular files are not
  // looked at: they are passed on with `lookedAt` false, `mode` S_IFREG, for
  // a look later at the few that are wanted. Safe on any thread. This one
  // looks at them all.
  virtual bool ListDirectoryLeavingFiles(int dirFd, const HostDirVisit& visit) {
    return ListDirectory(dirFd, visit);
  }
  // Looks at the entries `names` (each followed by a NUL byte) of the
  // directory open as `dirFd`, as a listing looks at them, without reading
  // the directory: `visit` sees each in turn, except those that vanished or
  // cannot be looked at. True unless a wrapper refuses (false, with errno
  // set). Safe on any thread.
  virtual bool LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) = 0;
  // renameat2(2) of `from` in `fromDirFd` to `to` in `toDirFd`: true, or
  // false with errno set. With `noReplace` an existing `to` is never
  // replaced (EEXIST; EINVAL where the filesystem cannot promise that).
  virtual bool RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to,
                        bool noReplace, std::string_view hostPath) = 0;
};

// Passes every call on to another HostFiles; a wrapper overrides the calls it
// changes.
class HostFilesWrapper : public HostFiles {
 public:
  explicit HostFilesWrapper(HostFiles& target) : target_(target) {}
  int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view hostPath) override {
    return target_.OpenAt(dirFd, name, flags, mode, hostPath);
  }
  int OpenBeneath(int dirFd, const char* relative, int flags, std::string_view hostPath) override {
    return target_.OpenBeneath(dirFd, relative, flags, hostPath);
  }
  std::int64_t Read(int fd, void* buffer, std::size_t count, std::string_view hostPath) override {
    return target_.Read(fd, buffer, count, hostPath);
  }
  std::int64_t Write(int fd, const void* data, std::size_t count,
                     std::string_view hostPath) override {
    return target_.Write(fd, data, count, hostPath);
  }
  bool UnlinkAt(int dirFd, const char* name, std::string_view hostPath) override {
    return target_.UnlinkAt(dirFd, name, hostPath);
  }
  bool ListDirectory(int dirFd, const HostDirVisit& visit) override {
    return target_.ListDirectory(dirFd, visit);
  }
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override {
    return target_.ListDirectories(dirFd, visit, entries);
  }
  bool ListDirectoryLeavingFiles(int dirFd, const HostDirVisit& visit) override {
    return target_.ListDirectoryLeavingFiles(dirFd, visit);
  }
  bool LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) override {
    return target_.LookAtEntries(dirFd, names, visit);
  }
  bool RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to, bool noReplace,
                std::string_view hostPath) override {
    return target_.RenameAt(fromDirFd, from, toDirFd, to, noReplace, hostPath);
  }

 private:
  HostFiles& target_;
};

// The POSIX calls themselves.
HostFiles& PosixHostFiles();
// The host files in use: the POSIX ones unless SetHostFiles installed others.
HostFiles& ActiveHostFiles();
// Installs `files` (not owned; it must outlive every call made through it,
// the workers' included: install before drives are read); nullptr puts the
// POSIX ones back.
void SetHostFiles(HostFiles* files);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_HOST_FILES_H_
