// Output files named by the user's platform options (the host list, the JSON
// document), written whole, and a look at any host file that never follows
// a symbolic link. Opens and writes go through the active HostFiles, so that
// a test can fail them.
// Paths are host paths, raw bytes; a relative one is taken from the process's
// working directory, which the program never changes.
#ifndef VDX_PLATFORM_HOST_OUTPUT_FILES_H_
#define VDX_PLATFORM_HOST_OUTPUT_FILES_H_

#include <cstdint>
#include <optional>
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

// Where an output file goes: the directory that holds its entry and the
// entry's name. Two paths that differ only in their spelling ("a/x",
// "./a/x") are the same place.
struct HostOutputPlace {
  HostFileId directory;
  std::string name;
  bool operator==(const HostOutputPlace&) const = default;
};

// A file written whole or not at all. The bytes go to a new file of a
// temporary name (".NAME.vdx-…") in the target's directory; Close renames it
// over the target once every byte is written and synced. Until then, and
// for ever when a write fails, the target keeps its old content (or stays
// missing), and the temporary file is removed. Writes are buffered.
//
// The host calls for the temporary file name the target's path as their
// host path, so that a test fails them by the target's name.
class HostOutputFile {
 public:
  HostOutputFile() = default;
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;
  ~HostOutputFile();  // abandons a file not closed: the target is left as it was

  // Prepares to write `path`. Refuses (false, nothing changed) a target that
  // is a symbolic link, a directory, a device, a FIFO or a socket, one
  // without its owner's write permission (read-only), one that is a file of
  // `keep` (a file that must not be replaced), and one whose place is in
  // `keepPlaces` (the place of another output file). Fails when the host
  // refuses (the directory is missing or not writable).
  bool Open(const std::string& path, const std::vector<HostFileId>& keep,
            const std::vector<HostOutputPlace>& keepPlaces = {});
  // The place of the file opened, and the file it replaces when it existed.
  const HostOutputPlace& place() const { return place_; }
  std::optional<HostFileId> replaced() const { return replaced_; }
  // False when this or an earlier write failed.
  bool Write(std::string_view bytes);
  // Writes what is buffered, syncs, closes and renames the file into place.
  // False when any write, the sync, the close or the rename failed (a full
  // disk, a failing device): the target is then left as it was.
  bool Close();

 private:
  bool Flush();
  void Abandon();

  int fd_ = -1;
  bool failed_ = false;
  std::string path_;       // the target
  std::string temporary_;  // the file written
  std::string pending_;
  HostOutputPlace place_;
  std::optional<HostFileId> replaced_;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_OUTPUT_FILES_H_
