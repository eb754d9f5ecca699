// Disk operating system services over the host file system.
//
// A drive is a host directory (see PlatformInit for the mapping). Paths are
// DOS paths: an optional drive letter and colon, then short names separated by
// backslashes ('/' is accepted too); a path without a leading backslash is
// relative to that drive's current directory, and "." and ".." work as usual.
// Each drive has its own current directory, and there is one default drive;
// these are the platform's own state (the process's working directory is
// never changed).
//
// Every host entry has an 8.3 short name, unique in its directory and kept
// for the whole run; DOS paths are resolved back to host entries through the
// directory listings. Only regular files and directories are ever listed or
// opened: symbolic links are never followed, devices, FIFOs and sockets never
// opened.
//
// A hard input/output error calls the installed critical-error handler before
// the operation returns its failure; "not found" and "access denied" are
// ordinary failures.
#ifndef VDX_PLATFORM_DOS_DOS_H_
#define VDX_PLATFORM_DOS_DOS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scan/attributes.h"  // the attribute bits kAttr...

namespace vdx {

// Why the last failing call failed.
enum class DosError {
  kNone,
  kNotFound,      // no such file, directory or drive
  kAccessDenied,  // refused by the host or by the read-only attribute
  kNotRegular,    // a device, FIFO, socket or symbolic link
  kTooManyOpen,
  kCritical,  // hard input/output error; the critical-error handler ran
  kOther,
};
DosError DosLastError();

// ---- Drives ---------------------------------------------------------------
// Drive numbers: 0 = A, 1 = B, 2 = C ... 25 = Z.
int DosGetDrive();
// Makes `drive` the default drive when it is mapped; otherwise nothing changes
// (so reading the default drive back tells whether the drive exists).
void DosSetDrive(int drive);

// For a drive mapped at the root of its file system, the host's figures.
// For one mapped to a directory below it, the drive is that directory: the
// used clusters are those its own tree occupies (every directory and file
// rounded up to clusters, counted by worker threads), available clusters
// are the host's, and total = used + available. While the count is still
// running the figures use the count so far, after a short wait; during a
// scan of the drive they wait for the whole count.
struct DiskFree {
  std::uint64_t availableClusters = 0;
  std::uint64_t totalClusters = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0xFFFF;  // 0xFFFF: invalid drive
  // False for a drive below its filesystem's root whose tree is still being
  // counted: the total then holds the clusters counted so far.
  bool complete = true;
  // For such a drive, the part of its used clusters inside directories that
  // --exclude leaves out: a scan's work is the rest.
  std::uint64_t excludedClusters = 0;
};
// Free space of a drive: 0 = the default drive, 1 = A, 2 = B, 3 = C ...
// For a drive below its filesystem's root the used part is the count of its
// tree, which the first question starts: outside a scan the answer waits a
// moment for an unfinished count, during a scan it does not wait.
DiskFree DosGetDiskFree(int drive);
// As DosGetDiskFree, waiting up to `countWaitMs` for an unfinished count
// (negative: until it ends).
DiskFree DosGetDiskFree(int drive, int countWaitMs);

// ---- Directories ----------------------------------------------------------
// Changes the current directory of the drive the path names (the default drive
// without a drive letter). "\" is the root; a bare "C:" changes nothing and
// succeeds when C: exists. False when the directory does not exist or cannot
// be entered; the current directory then stays as it was.
bool DosChDir(std::string_view path);
// Current directory of a drive (0 = default, 1 = A, 3 = C ...) as drive
// letter, colon, backslash and path, e.g. "C:\DOS\UTIL". Empty when the
// drive does not exist.
std::string DosGetCurDir(int drive);

// What tells one state of a file from another beyond its size and inode:
// its modification and status-change times (st_mtim, st_ctim) to the
// nanosecond, each as nanoseconds since the epoch (a time before 1678 or
// after 2262 is held at the nearest end). A write and a change of the
// modification time (as `touch -d` or `cp -p` make) both set the
// status-change time anew, so a rewrite shows here even when it restores
// size and modification time. The packed DOS time, with its 2-second steps,
// cannot tell such states apart.
struct FileStamp {
  std::int64_t mtime = 0;
  std::int64_t ctime = 0;
  bool operator==(const FileStamp&) const = default;
};

// One directory entry as find first/next report it.
struct FindRecord {
  std::uint8_t attrib = 0;
  std::uint16_t time = 0;  // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
  std::uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint64_t size = 0;
  char name[13] = {};  // 8.3 short name, upper case, NUL-terminated
  // The host's inode number of the entry: tells a file from another put in
  // its place under the same name. 0 for "." and "..".
  std::uint64_t inode = 0;
  // The entry's exact times, as the listing saw them; zero for "." and "..".
  FileStamp stamp;
  // Only in a scan that leaves the files' facts (DosScanLeavesFiles): a
  // regular file not looked at yet, whose size, time, date, inode and stamp
  // are 0 and whose attribute lacks the read-only bit. DosGetFileInfo (or
  // DosDirReader::Info) looks at it when its facts are wanted.
  bool factsLater = false;
  // During a scan: the entry's host path below its drive's directory matches
  // an --exclude pattern, so the scan leaves it out.
  bool excluded = false;

  struct Search;  // the rest of the search, owned by the record
  std::shared_ptr<Search> search;
};

// Starts a directory search. `pattern` is a DOS path whose last component may
// hold the wildcards '*' and '?' (as in "*.*" or "C:\SUB\REPORT.TXT").
// `attrMask` adds hidden (0x02), system (0x04), directory (0x10) and volume
// (0x08) entries to the ordinary ones; read-only files are always returned.
// Entries come in this order: "." and ".." (not in a drive's root), then the
// host entries sorted by their host names as raw bytes. Returns false when no
// entry matches or the directory cannot be read.
bool DosFindFirst(std::string_view pattern, std::uint8_t attrMask, FindRecord& found);
// The next entry of the search begun by DosFindFirst; false at the end.
bool DosFindNext(FindRecord& found);

// A scan is one pass over the selected drives (bit d of `drives` for drive
// d). Within it, a directory whose device and inode were already listed is
// not listed again, and worker threads read the drives' directories ahead of
// the walk; the listings the walk gets are the ones it would read itself,
// read after the scan began. DosEndScan stops the workers.
void DosBeginScan(std::uint32_t drives);
void DosEndScan();
bool DosScanning();
// Lets the workers begin reading the drives of the scan that comes next,
// before it begins (an unattended run, while the start-up timing runs).
void DosReadAhead(std::uint32_t drives);
// With `leave`, the scans that begin from now on find the regular files
// without looking at them (FindRecord::factsLater): for a scan whose caller
// wants the facts of a few of its files only, and asks for them afterwards.
// The searches made outside a scan always look. Call before DosReadAhead.
void DosScanLeavesFiles(bool leave);

// ---- Files ----------------------------------------------------------------
// Attribute byte of a file or directory, or -1 when it does not exist.
int DosGetAttrib(std::string_view path);
// Deletes a file. Fails for directories, for files with the read-only
// attribute and when the host refuses.
bool DosDelete(std::string_view path);
// True when the file exists and has no read-only attribute.
bool DosCanWrite(std::string_view path);

// A file or directory as it is on the disk now, in the directory search's
// terms.
struct DosFileInfo {
  std::uint8_t attrib = 0;
  std::uint16_t time = 0;  // packed as in FindRecord
  std::uint16_t date = 0;
  std::uint64_t size = 0;   // 0 for a directory
  std::uint64_t inode = 0;  // as in FindRecord
  FileStamp stamp;          // as in FindRecord, to the nanosecond
  // It lies on the drive's own mount, as every entry a listing shows does
  // (false for a file mounted over the name, or one reached beyond a mount).
  bool onDrive = false;
};
// Looks at the entry a path names, afresh (not from a listing) and without
// following a symbolic link. False when it does not exist (kNotFound) or is
// neither a regular file nor a directory (kNotRegular).
bool DosGetFileInfo(std::string_view path, DosFileInfo& info);
// The same facts of the file open as `handle` (DosOpenRead), as it is now.
// False (kOther) for a handle that is not open, or when the host refuses.
bool DosGetHandleInfo(int handle, DosFileInfo& info);

// Handles: read-only, binary. Open returns a handle >= 0, or -1; it never
// blocks and never opens anything but a regular file.
int DosOpenRead(std::string_view path);
// Bytes read (0 at the end of the file), or -1 on a read error.
std::int64_t DosRead(int handle, void* buffer, std::size_t count);
bool DosSeek(int handle, std::int64_t offset);
std::int64_t DosTell(int handle);
std::int64_t DosFileLength(int handle);
void DosClose(int handle);

// Text and binary streams. Modes: "rb" (read), "wt" (create or empty, then
// write), "at" (append, created when missing). In text mode every '\n'
// written becomes CR LF. A file that does not exist yet is created with the
// path's last component as given.
class DosStream;
// Null when the file cannot be opened.
DosStream* DosOpenStream(std::string_view path, const char* mode);
// False when the write failed (the failure is also remembered for Close).
bool DosStreamWrite(DosStream* stream, std::string_view text);
// Writes `bytes` as they stand in either mode, as a write to the file's
// handle does: for text whose line ends are already CR LF.
bool DosStreamWriteBytes(DosStream* stream, std::string_view bytes);
// Bytes read into `buffer`, 0 at the end, -1 on error ("rb" streams).
std::int64_t DosStreamRead(DosStream* stream, void* buffer, std::size_t count);
bool DosStreamRewind(DosStream* stream);
// Flushes and closes, freeing the stream. False when any write or the close
// itself failed (a full disk, a failing device).
bool DosCloseStream(DosStream* stream);

// ---- Clock ----------------------------------------------------------------
struct DosDateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
DosDateTime DosGetDateTime();

// ---- Handlers -------------------------------------------------------------
using DosHandlerFn = void (*)();
// Called inside a DOS call that met a hard error, before it returns failure.
void DosSetCriticalErrorHandler(DosHandlerFn handler);
// Ctrl-C and Ctrl-Break never stop the program here: they arrive as keys, so
// a break handler is never called and break checking never finds a break.
// Both calls are accepted and change nothing.
void DosSetBreakHandler(DosHandlerFn handler);
void DosSetBreakChecking(bool on);

// ---- Host side ----------------------------------------------------------------
// Host path of the existing file or directory a DOS path names (the drive's
// host directory and the host names behind the short names, raw bytes).
// False, with `hostPath` untouched, when the drive, a directory on the way or
// the entry itself is missing from the listings (a name not yet listed makes
// its directory listed again first).
bool DosEntryHostPath(std::string_view path, std::string& hostPath);
// The host directory of a drive (0 = A, 2 = C ...), as an absolute path
// without symbolic links; empty when the drive is not mapped.
std::string DosDriveHostDir(int drive);

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_DOS_H_
