// The catalogue: every directory entered and every file remembered by a scan,
// kept as records in one growable block (the record pool) and referred to by
// byte offsets into it, plus the file table and duplicate index that the
// grouping passes build on top of it.
#ifndef VDX_CATALOG_RECORD_POOL_H_
#define VDX_CATALOG_RECORD_POOL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vdx {

// Byte offset of a record in the pool; 0 (the top record) also means "none".
using RecordRef = std::uint32_t;

#pragma pack(push, 1)
struct DirRecord {
  RecordRef parent;  // 0 for a drive's root and for the top record
  char name[13];     // 8.3 name; "C:" for a drive's root; empty for the top record
};

// What a directory search reports for a file: attribute, packed time and
// date, size and 8.3 name, and the host's inode number (0 when not known),
// by which a deletion tells the file from another put in its place.
struct FoundEntry {
  std::uint8_t attrib;
  std::uint16_t time;
  std::uint16_t date;
  std::uint64_t size;
  char name[13];
  std::uint64_t inode;
};

struct FileRecord {
  RecordRef dir;        // directory holding the file
  RecordRef prev;       // file added before this one (the file chain), 0 for the first
  std::uint32_t group;  // group number from 1; 0 = in no group
  std::uint16_t flags;  // bit 0 tagged; bits 1-5 drive number (2 = C); bit 6 shared; bit 7 kept
  FoundEntry found;
};
#pragma pack(pop)

static_assert(sizeof(DirRecord) == 17);
static_assert(sizeof(FileRecord) == 48);

inline constexpr std::uint16_t kTagBit = 0x0001;
// The file is a name of one host file with another entry of its group (a
// hard link), as last looked at: the list line shows it.
inline constexpr std::uint16_t kSharedBit = 0x0040;
// The file is one that the clean-up rules (A, --keep) chose to keep when they
// tagged its group. Cleared on the whole group as soon as a tag of it changes
// otherwise (T, U, F8, L), and by every grouping.
inline constexpr std::uint16_t kKeptBit = 0x0080;
// The scan found the file without looking at it: its attribute lacks the
// read-only bit, and its time, date, size, inode and stamp are 0 until
// RecordLateFacts gives them (see late_looks.h).
inline constexpr std::uint16_t kFactsLaterBit = 0x0100;
inline int FileDrive(const FileRecord& file) { return (file.flags >> 1) & 0x1F; }

inline constexpr std::uint32_t kPoolStep = 16000;

struct RecordPoolRecord {
  std::uint8_t* base = nullptr;
  std::uint64_t PoolSize = 0;
  std::uint64_t PoolNext = 0;
  std::int64_t PoolRoom = 0;  // PoolSize - PoolNext
  RecordRef LastFileRef = 0;
};
extern RecordPoolRecord RecordPool;

struct CatalogueRecord {
  std::uint32_t DirCount = 0;
  std::uint32_t FileCount = 0;
  std::uint32_t GroupCount = 0;
  std::uint32_t DupCount = 0;
  std::uint32_t TagCount = 0;
  // FileCount references, newest file first until a pass sorts them; null
  // when absent.
  RecordRef* FileTable = nullptr;
  // The duplicate list: the first DupCount entries are FileTable positions.
  std::uint32_t* DupIndex = nullptr;
  // Left by the name sort for the name grouping: for each FileTable position,
  // the rank of its name among the table's names (equal names, equal ranks),
  // so that names compare without fetching their records. Null when absent;
  // freed with the tables and whenever the table changes.
  std::uint32_t* NameRanks = nullptr;
};
extern CatalogueRecord Catalogue;

// Length of a recorded name (at most 12 characters and a NUL): short
// enough that a plain loop beats a call.
inline std::size_t RecordNameLength(const char (&name)[13]) {
  std::size_t length = 0;
  while (length < sizeof name - 1 && name[length] != '\0') ++length;
  return length;
}

inline DirRecord& DirAt(RecordRef ref) {
  return *reinterpret_cast<DirRecord*>(RecordPool.base + ref);
}
inline FileRecord& FileAt(RecordRef ref) {
  return *reinterpret_cast<FileRecord*>(RecordPool.base + ref);
}
// The record at a FileTable position, and at a list position.
inline FileRecord& TableFile(std::uint32_t position) {
  return FileAt(Catalogue.FileTable[position]);
}
inline FileRecord& ListFile(std::uint32_t listPosition) {
  return TableFile(Catalogue.DupIndex[listPosition]);
}
inline RecordRef ListRef(std::uint32_t listPosition) {
  return Catalogue.FileTable[Catalogue.DupIndex[listPosition]];
}

// Allocates the first pool block (16000 bytes, zero-filled). False when the
// memory cannot be had.
bool AllocateFirstPoolBlock();

// Empties the catalogue: top record only, tables freed, counters 1, 0, 0
// shown, RescanNeeded set, MemoryExhausted cleared, TagCount 0. The files'
// stamps go with their records.
void ResetCatalogue();

// Forgets every file's stamp and gives their memory back, as ResetCatalogue
// does; for a catalogue that is freed without a reset.
void ClearFileStamps();

// Makes room for `bytes` more bytes behind PoolNext, growing the pool by one
// 16000-byte step when needed. On failure shows the notice, sets
// MemoryExhausted and leaves the pool as it was.
void PoolReserve(std::uint32_t bytes);

// Adds a directory record; its ref, or 0 when memory is exhausted. Counts one
// unit of scan progress.
RecordRef AddDirRecord(RecordRef parent, const char* name);
// Adds a file record for an entry found in `dir` on the drive being scanned,
// and beside it the entry's exact times as the scan saw them. On failure
// (no memory for either) shows the notice, sets MemoryExhausted and adds
// nothing.
// With `factsLater` the record gets kFactsLaterBit.
void AddFileRecord(RecordRef dir, const FoundEntry& found, const FileStamp& stamp,
                   bool factsLater = false);

// How many records still have kFactsLaterBit (since the last reset).
std::uint32_t FilesWithFactsLater();
// Each record of `looked` had kFactsLaterBit and was just given the facts of
// a look at its file (attribute, time, date, size and inode, as
// AddFileRecord would have recorded them) and the bit cleared: its stamp is
// what FileStampOf answers for it from now on. Records in any order.
void RecordLateFacts(std::vector<std::pair<RecordRef, FileStamp>>&& looked);

// The exact times the scan saw of the file whose record is at `file`, which
// AddFileRecord made since the last reset. They are kept beside the pool,
// packed to a few bytes a file (see stamp_store.h), so that the records keep
// their layout: a record's place among the files follows from its offset and
// the directory records before it.
FileStamp FileStampOf(RecordRef file);
// Makes `stamp` what FileStampOf answers for the file from now on (until the
// next reset): for a change this program made itself (see since_scan.h).
void ReplaceFileStamp(RecordRef file, const FileStamp& stamp);

// Full path of a directory, ending in a backslash ("C:\DOS\UTIL\"); empty for
// the top record.
std::string BuildDirPath(RecordRef dir);
// The same path appended to `out`.
void AppendDirPath(std::string& out, RecordRef dir);
// Full path of a file.
std::string BuildFilePath(const FileRecord& file);

// What the catalogue tells the screen while it changes: which of its counts
// now has a new value. The screen side installs the report; until then the
// catalogue changes silently.
class CatalogueReport {
 public:
  virtual ~CatalogueReport() = default;
  virtual void DirCountChanged() = 0;
  virtual void FileCountChanged() = 0;
  virtual void DupCountChanged() = 0;
};
// Installs the report; nullptr silences it. The report is not owned.
void SetCatalogueReport(CatalogueReport* report);
// Tell the installed report (if any) that a count changed.
void ReportDirCount();
void ReportFileCount();
void ReportDupCount();

}  // namespace vdx

#endif  // VDX_CATALOG_RECORD_POOL_H_
