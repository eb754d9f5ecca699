// Reading the files of a scan from worker threads.
//
// The directory tables behind DOS paths belong to the main thread, so a file
// is first located there (DosLocateFile), which turns its DOS path into the
// host entry below its drive's root. A DosReader may then open and read the
// located file on any thread: read-only, never following a symbolic link on
// the way, never blocking in the open, and only when it is a regular file.
// Readers record no DOS error and never call the critical-error handler; a
// failure is only their result.
#ifndef VDX_PLATFORM_DOS_FILE_READER_H_
#define VDX_PLATFORM_DOS_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

struct DosFileInfo;

// A reading thread (any but the main thread), before it opens its first
// file: gives the thread a descriptor table of its own, a copy of the
// process's, so that the opens and closes of many reading threads never wait
// for one another on the one table the process has. The drive roots stay
// open in the copy. A descriptor the thread opens from then on is its own:
// it closes it itself and hands none to another thread (nor uses one opened
// by another thread after the copy). Where the host refuses, the thread goes
// on with the process's table; the results are the same.
void DosUseOwnDescriptorTable();

// A file's host entry: the drive it lies on and its host path below the
// drive's root. Empty `relative` means "not located".
struct DosFileLocation {
  int drive = -1;
  int rootFd = -1;  // the drive root's descriptor, held by the platform for the run
  std::string relative;
  std::string hostPath;  // the full host path, only while wrapped host files are installed
};

// Main thread only. Locates the file a DOS path names. False (and `location`
// left not located) when a directory on the way or the file itself is not
// in the directory tables.
bool DosLocateFile(std::string_view path, DosFileLocation& location);

// The node standing for no directory.
inline constexpr std::uint32_t kNoDirNode = 0xFFFFFFFFu;

// A directory located once for the many files in it.
struct DosDirLocation {
  int drive = -1;
  int rootFd = -1;
  std::uint32_t node = 0;
  std::string relative;  // host path below the drive's root, ending in '/' unless empty
};
// Main thread only. Locates the directory a DOS path names ("C:\DOS\")
// and lists it when it has no table yet. False when it is not in the
// directory tables or cannot be listed.
bool DosLocateDirectory(std::string_view path, DosDirLocation& location);
// Main thread only. Locates the subdirectory `name` (an 8.3 name) of a
// located directory, as DosLocateDirectory does for its whole path.
bool DosLocateSubdirectory(const DosDirLocation& parent, std::string_view name,
                           DosDirLocation& location);
// Main thread only. DosLocateSubdirectory for a pass that keeps many
// directories by their node alone: the node of the subdirectory `name` of
// the directory located as node `parent`, listed. False, with `node` set to
// kNoDirNode, where DosLocateSubdirectory fails (also for a `parent` of
// kNoDirNode).
bool DosLocateSubdirectoryNode(std::uint32_t parent, std::string_view name, std::uint32_t& node);
// Any thread, while no directory is being listed: the location of the
// directory located before as `node`, rebuilt from the directory tables
// alone. False, with `location` left not located, for kNoDirNode or when the
// tables no longer lead from the drive root to the node.
bool DosRelocateDirectory(std::uint32_t node, DosDirLocation& location);

// Main thread only. Locates the file `name` (an 8.3 name) of a located
// directory, as DosLocateFile does.
bool DosLocateInDirectory(const DosDirLocation& dir, std::string_view name,
                          DosFileLocation& location);

// Any thread, while no directory is being listed: locates the file `name`
// of a located directory from its table alone, never listing it. False when
// the directory has no table or the name is not in it.
bool DosFindInDirectory(const DosDirLocation& dir, std::string_view name,
                        DosFileLocation& location);

// How opening a file of an open directory ended.
enum class DosOpenIn { kOpen, kNotOpenable, kNotInTable };

// A file of an open directory, looked at on the host before it is opened.
struct DosDirEntry {
  // Made by the hundred for a run of files: the name's room is not cleared.
  DosDirEntry() {}  // NOLINT(modernize-use-equals-default)
  // kOpen: in the table, and its entry on the host is a regular file (or
  // could not be looked at: the open decides).
  DosOpenIn state = DosOpenIn::kNotInTable;
  std::uint64_t inode = 0;  // the entry's, 0 when not known
  std::uint8_t length = 0;  // of the host name
  char host[256];
};

// A located directory held open, for opening many of its files with one
// lookup of the directory on the host (any thread, while no directory is
// being listed). Not copyable; closes itself.
class DosDirReader {
 public:
  DosDirReader() = default;
  ~DosDirReader();
  DosDirReader(const DosDirReader&) = delete;
  DosDirReader& operator=(const DosDirReader&) = delete;

  // Opens the directory below its drive's root, never through a link.
  // False when it cannot be opened (its files cannot be opened either).
  // `dir` must stay in place while the reader is in use.
  bool Open(const DosDirLocation& dir);
  void Close();

  // Looks up the file `name` (an 8.3 name) in the directory's table and its
  // entry on the host, without following it, for DosReader::OpenLooked. The
  // files of a directory opened in the order of their inodes are mostly read
  // in the order their data lies on the disk.
  void Look(std::string_view name, DosDirEntry& entry) const;
  // Looks at the file `name` (an 8.3 name), found from the directory's
  // table alone, as DosGetFileInfo looks at a path: false when the name is
  // not in the table, or its entry cannot be looked at or is neither a
  // regular file nor a directory.
  bool Info(std::string_view name, DosFileInfo& info) const;

 private:
  friend class DosReader;
  const DosDirLocation* dir_ = nullptr;
  int fd_ = -1;
  bool own_ = false;  // false for the drive root's descriptor
};

// The host file behind a name: two names of one host file (hard links) have
// the same identity.
struct DosFileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DosFileId&) const = default;
};

// One located file open for sequential reading. Not copyable; closes itself.
class DosReader {
 public:
  DosReader() = default;
  ~DosReader();
  DosReader(const DosReader&) = delete;
  DosReader& operator=(const DosReader&) = delete;
  DosReader(DosReader&& other) noexcept;
  DosReader& operator=(DosReader&& other) noexcept;

  // Opens the file at its start. False when it cannot be opened or is no
  // longer a regular file; the reader is then closed.
  bool Open(const DosFileLocation& location);
  // Opens the file `name` (an 8.3 name) of a directory open in `dir` (or
  // one that `dir` could not open), found from the directory's table alone:
  // kNotInTable when the name is not in it (the directory may have changed
  // since it was listed; DosLocateInDirectory then lists it again).
  DosOpenIn OpenIn(const DosDirReader& dir, std::string_view name);
  // Opens a file of `dir` looked at before with dir.Look: the entry's state
  // unless it is kOpen, which the open itself may still refuse.
  DosOpenIn OpenLooked(const DosDirReader& dir, const DosDirEntry& entry);
  // Reads up to `count` bytes from the current position (fewer only at the
  // end of the file): the count, or -1 on a read error.
  std::int64_t Read(void* buffer, std::size_t count);
  // Reads `count` bytes from the start, as Read does, when the host has them
  // in its cache and need not wait for the disk: the count; kNotCached (and
  // nothing read) when it would have to wait, when fewer bytes are there, or
  // on any failure (Read then tells).
  static constexpr std::int64_t kNotCached = -2;
  std::int64_t ReadCached(void* buffer, std::size_t count);
  // Tells the host that the first `bytes` of the file are read soon: it
  // begins reading them from the disk, so that with a cold cache the reads
  // of several files open at once overlap.
  void WillRead(std::uint64_t bytes);
  // Moves to `offset` bytes from the start. False on failure.
  bool Seek(std::uint64_t offset);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The identity of the open file.
  DosFileId Id() const { return id_; }
  // Its size as the host gave it when it was opened.
  std::uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  DosFileId id_;
  std::uint64_t size_ = 0;
  std::string hostPath_;  // only while wrapped host files are installed
};

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_FILE_READER_H_
