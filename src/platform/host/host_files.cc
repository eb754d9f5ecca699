#include "platform/host/host_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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
  bool RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to, bool noReplace,
                std::string_view) override {
    return renameat2(fromDirFd, from, toDirFd, to, noReplace ? RENAME_NOREPLACE : 0) == 0;
  }
};

PosixFiles g_posix;
HostFiles* g_active = &g_posix;

}  // namespace

HostFiles& PosixHostFiles() { return g_posix; }

HostFiles& ActiveHostFiles() { return *g_active; }

void SetHostFiles(HostFiles* files) { g_active = files != nullptr ? files : &g_posix; }

}  // namespace vdx
