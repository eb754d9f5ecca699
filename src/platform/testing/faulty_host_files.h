// Host files for tests: they fail the calls a test chooses, as if the host
// had refused them, and record the files deleted. Everything else is passed
// on to the POSIX calls.
#ifndef VDX_PLATFORM_TESTING_FAULTY_HOST_FILES_H_
#define VDX_PLATFORM_TESTING_FAULTY_HOST_FILES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace vdx {

// Which calls fail, by host path: return true to make the call fail for that
// file. An open fails with EACCES, a read with EIO, a write with ENOSPC (a
// full disk), a delete with EACCES, a rename (the path is the file renamed
// from) with EACCES, and the listing of a directory (by the walk or by its
// workers, on any thread) with EACCES before any entry is seen, as for a
// directory the user may not read; a directory is named by its real path,
// without a trailing '/'.
struct FileFaults {
  std::function<bool(std::string_view hostPath)> failOpen;
  std::function<bool(std::string_view hostPath)> failRead;
  std::function<bool(std::string_view hostPath)> failWrite;
  std::function<bool(std::string_view hostPath)> failDelete;
  std::function<bool(std::string_view dirPath)> failList;
  std::function<bool(std::string_view hostPath)> failRename;
  // Host paths of files deleted, in order.
  std::vector<std::string> deleted;
};

class FaultyHostFiles final : public HostFilesWrapper {
 public:
  // `faults` (not owned) is read at every call, so a test may change it at
  // any time.
  explicit FaultyHostFiles(FileFaults& faults);

  int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view hostPath) override;
  int OpenBeneath(int dirFd, const char* relative, int flags, std::string_view hostPath) override;
  std::int64_t Read(int fd, void* buffer, std::size_t count, std::string_view hostPath) override;
  std::int64_t Write(int fd, const void* data, std::size_t count,
                     std::string_view hostPath) override;
  bool UnlinkAt(int dirFd, const char* name, std::string_view hostPath) override;
  bool ListDirectory(int dirFd, const HostDirVisit& visit) override;
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override;
  bool ListDirectoryLeavingFiles(int dirFd, const HostDirVisit& visit) override;
  bool LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) override;
  bool RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to, bool noReplace,
                std::string_view hostPath) override;

 private:
  FileFaults& faults_;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_TESTING_FAULTY_HOST_FILES_H_
