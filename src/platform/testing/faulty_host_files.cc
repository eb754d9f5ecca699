/*
 * Wraps the POSIX host file operations so that tests can make chosen ones fail. Each override
 * first asks the matching hook in the shared FileFaults about the host path; a yes sets errno and
 * returns the failure value before the wrapped operation runs, so the host is left untouched.
 * Otherwise the call goes through unchanged. Listings receive only a descriptor, so their path is
 * looked up first. Successful deletions are also recorded in FileFaults.
 */
#include "platform/testing/faulty_host_files.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vdx {
namespace {

bool Fails(const std::function<bool(std::string_view)>& hook, std::string_view hostPath, int err) {
  // An unset hook means no fault; calling an empty std::function would throw.
  if (!hook || !hook(hostPath)) return false;
  // Set after the hook has run, so nothing the hook does can overwrite the code the caller reads.
  errno = err;
  return true;
}

// The path the descriptor `fd` stands for, as the host resolved it.
std::string PathOfFd(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char path[4096];
  const ssize_t n = readlink(link.c_str(), path, sizeof path);
  // readlink adds no terminating zero, so the length must come from n. A failed lookup gives an
  // empty path, which the hook is still asked about.
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

FaultyHostFiles::FaultyHostFiles(FileFaults& faults)
    : HostFilesWrapper(PosixHostFiles()), faults_(faults) {}

int FaultyHostFiles::OpenAt(int dirFd, const char* name, int flags, int mode,
                            std::string_view hostPath) {
  if (Fails(faults_.failOpen, hostPath, EACCES)) return -1;
  return HostFilesWrapper::OpenAt(dirFd, name, flags, mode, hostPath);
}

int FaultyHostFiles::OpenBeneath(int dirFd, const char* relative, int flags,
                                 std::string_view hostPath) {
  if (Fails(faults_.failOpen, hostPath, EACCES)) return -1;
  return HostFilesWrapper::OpenBeneath(dirFd, relative, flags, hostPath);
}

std::int64_t FaultyHostFiles::Read(int fd, void* buffer, std::size_t count,
                                   std::string_view hostPath) {
  if (Fails(faults_.failRead, hostPath, EIO)) return -1;
  return HostFilesWrapper::Read(fd, buffer, count, hostPath);
}

std::int64_t FaultyHostFiles::Write(int fd, const void* data, std::size_t count,
                                    std::string_view hostPath) {
  // The whole write is refused, never cut short: 100 bytes give -1 with none written.
  if (Fails(faults_.failWrite, hostPath, ENOSPC)) return -1;
  return HostFilesWrapper::Write(fd, data, count, hostPath);
}

bool FaultyHostFiles::UnlinkAt(int dirFd, const char* name, std::string_view hostPath) {
  if (Fails(faults_.failDelete, hostPath, EACCES)) return false;
  if (!HostFilesWrapper::UnlinkAt(dirFd, name, hostPath)) return false;
  // Reached only once the wrapped unlink has succeeded, so refused or failed deletions are not
  // listed.
  faults_.deleted.emplace_back(hostPath);
  return true;
}

bool FaultyHostFiles::ListDirectory(int dirFd, const HostDirVisit& visit) {
  // Testing the hook first spares the readlink when no listing fault is set, since arguments are
  // evaluated before Fails runs.
  if (faults_.failList && Fails(faults_.failList, PathOfFd(dirFd), EACCES)) return false;
  return HostFilesWrapper::ListDirectory(dirFd, visit);
}

bool FaultyHostFiles::ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) {
  // Cleared before the hook is asked, so a refused listing leaves a count of 0, not the caller's
  // old value.
  entries = 0;
  if (faults_.failList && Fails(faults_.failList, PathOfFd(dirFd), EACCES)) return false;
  return HostFilesWrapper::ListDirectories(dirFd, visit, entries);
}

bool FaultyHostFiles::ListDirectoryLeavingFiles(int dirFd, const HostDirVisit& visit) {
  if (faults_.failList && Fails(faults_.failList, PathOfFd(dirFd), EACCES)) return false;
  return HostFilesWrapper::ListDirectoryLeavingFiles(dirFd, visit);
}

bool FaultyHostFiles::LookAtEntries(int dirFd, std::string_view names, const HostDirVisit& visit) {
  if (faults_.failList && Fails(faults_.failList, PathOfFd(dirFd), EACCES)) return false;
  return HostFilesWrapper::LookAtEntries(dirFd, names, visit);
}

bool FaultyHostFiles::RenameAt(int fromDirFd, const char* from, int toDirFd, const char* to,
                               bool noReplace, std::string_view hostPath) {
  if (Fails(faults_.failRename, hostPath, EACCES)) return false;
  return HostFilesWrapper::RenameAt(fromDirFd, from, toDirFd, to, noReplace, hostPath);
}

}  // namespace vdx
