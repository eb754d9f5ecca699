// The host calls through which the DOS services open, read, write and delete
// files, behind one interface: the program uses the POSIX implementation; a
// test installs a wrapper that fails chosen calls or records what happened.
//
// Each call names the file by its full host path as well, for a wrapper to
// recognise it by; the POSIX implementation does not use it.
#ifndef VDX_PLATFORM_HOST_HOST_FILES_H_
#define VDX_PLATFORM_HOST_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vdx {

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
// Installs `files` (not owned); nullptr puts the POSIX ones back.
void SetHostFiles(HostFiles* files);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_HOST_FILES_H_
