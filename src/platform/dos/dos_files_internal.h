// Inside the platform: file helpers shared by handles and streams.
#ifndef VDX_PLATFORM_DOS_DOS_FILES_INTERNAL_H_
#define VDX_PLATFORM_DOS_DOS_FILES_INTERNAL_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_state.h"

namespace vdx {

// Looks at the entry behind a resolved target without following a link.
// False, with the error recorded, when it is missing or neither a regular file
// nor a directory.
bool StatTarget(const Target& target, struct stat& st);
// Packs a modification time (seconds since the epoch) as the directory
// search reports it, in local time, clamped to 1980 ... 2107.
void PackLocalTime(std::int64_t mtime, std::uint16_t& date, std::uint16_t& time);
// The last time packed: the entries of a directory mostly share a few
// modification times, and one met again is not converted again (the
// conversion holds the C library's time-zone lock).
struct PackedTime {
  bool valid = false;
  std::int64_t mtime = 0;
  std::uint16_t date = 0, time = 0;
};
// PackLocalTime, answered from `last` when it packed the same time.
void PackDateTime(std::int64_t mtime, std::uint16_t& date, std::uint16_t& time, PackedTime& last);

// Looks at the entry `host` of the directory `dirFd` of `drive` afresh,
// without following a link, into the facts DosGetFileInfo gives: false when
// it cannot be looked at or is neither a regular file nor a directory. It
// records no error, so any thread may call it.
bool LookAtEntryInfo(int dirFd, const char* host, const Drive& drive, DosFileInfo& info);

// Attribute byte of the target, or -1 (error recorded).
int TargetAttributes(const Target& target);

// Opens the target's host file (which must be a regular file, at `hostPath`)
// with `flags`, never following a link and never blocking in the open. The
// descriptor, or -1 with the errno value in `err` (ELOOP for anything but a
// regular file).
int OpenRegularAt(const Target& target, const std::string& hostPath, int flags, int& err);

// The two halves of opening a regular file safely, around an open that
// follows no link and does not block. LooksRegularAt: false when `name`
// below `dirFd` is there and is anything but a regular file (opening a FIFO
// releases a writer waiting on it, opening a device can start the device).
// KeepIfRegular: the open file, made blocking, when it is a regular file
// (its facts in `st`); otherwise closes it and gives -1, for what was put in
// place between the look and the open.
bool LooksRegularAt(int dirFd, const char* name);
int KeepIfRegular(int fd, struct stat& st);

// Reads up to `count` bytes (fewer only at the end of the file) through the
// host files, going on after interrupted reads: the count, or -1 with errno
// set. It records no error and draws nothing, so any thread may call it.
std::int64_t ReadFully(int fd, std::string_view hostPath, void* buffer, std::size_t count);

// ReadFully for the main thread: lets the terminal catch up with the screen
// first, and records the error of a failed read.
std::int64_t ReadBytes(int fd, const std::string& hostPath, void* buffer, std::size_t count);

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_DOS_FILES_INTERNAL_H_
