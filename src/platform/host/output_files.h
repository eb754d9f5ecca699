// Output files named by the user's platform options (the host list, the JSON
// document), written whole, and a look at any host file that never follows
// a symbolic link. Opens and writes go through the active HostFiles, so that
// a test can fail them.
// Paths are host paths, raw bytes; a relative one is taken from the process's
// working directory, which the program never changes.
#ifndef VDX_PLATFORM_HOST_OUTPUT_FILES_H_
#define VDX_PLATFORM_HOST_OUTPUT_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

// Which file a path leads to.
struct HostFileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const HostFileId&) const = default;
};

// What the host says of a directory entry itself (a symbolic link is never
// followed: its own facts are given).
struct HostFileFacts {
  HostFileId id;
  bool regular = false;  // a regular file
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;  // modification time, seconds since the epoch (UTC)
};

// False when the entry does not exist or cannot be looked at.
bool HostLookAt(const std::string& path, HostFileFacts& facts);

// A file written from its start: created when missing (permissions 0666 less
// the umask), emptied when it exists. Writes are buffered.
class HostOutputFile {
 public:
  HostOutputFile() = default;
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;
  ~HostOutputFile();  // closes a file left open (its content may be short)

  // Opens `path` for writing. Refuses (false, nothing changed) a path that
  // is a symbolic link, a directory, a device, a FIFO or a socket, and one
  // that leads to a file of `keep` (a file written just before, which must
  // not be written over). Fails when the host refuses.
  bool Open(const std::string& path, const std::vector<HostFileId>& keep);
  // The file opened.
  HostFileId id() const { return id_; }
  // False when this or an earlier write failed.
  bool Write(std::string_view bytes);
  // Writes what is buffered and closes. False when any write or the close
  // failed (a full disk, a failing device).
  bool Close();

 private:
  bool Flush();

  int fd_ = -1;
  bool failed_ = false;
  std::string path_;
  std::string pending_;
  HostFileId id_;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_OUTPUT_FILES_H_
