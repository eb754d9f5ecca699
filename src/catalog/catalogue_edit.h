// Every change to the catalogue's tables after a scan: building the file
// table and the duplicate list's storage, and taking files out of both when
// they are deleted. Each operation leaves FileCount equal to the FileTable's
// entries, DupCount to the list's entries and TagCount to the tagged entries
// of the list; GroupCount stays what the last grouping pass made it, since
// deletions never renumber groups.
#ifndef VDX_CATALOG_CATALOGUE_EDIT_H_
#define VDX_CATALOG_CATALOGUE_EDIT_H_

#include <cstdint>
#include <span>

namespace vdx {

// Lists every file record in FileTable by following the file chain (newest
// first) and allocates DupIndex, both zero-filled, freeing any tables built
// before. Leaves both absent when no file was recorded. On a failed
// allocation: both tables absent, the notice shown, the start directory made
// current again and MemoryExhausted set.
void BuildFileTable();

// Frees FileTable, DupIndex and the name ranks and marks them absent.
void FreeFileTables();
// Frees Catalogue.NameRanks and marks it absent.
void FreeNameRanks();

// Takes out of the catalogue the files at the given list positions, whose
// files have been deleted from the disk: each leaves DupIndex, FileTable and
// the file chain, and the remaining DupIndex values still name the same
// records. `positions` are ascending and distinct. FileCount and DupCount
// drop by their number, TagCount by the number of them that were tagged.
// One pass over the tables, however many positions there are.
void DropDeletedEntries(std::span<const std::uint32_t> positions);

// Before a grouping (the list empty): takes out of the catalogue the files
// at the given FileTable positions, which were no longer found as the scan
// found them when looked at after it. Each leaves FileTable (and the name
// ranks, which keep their order) and the file chain; FileCount drops by
// their number. `positions` are ascending and distinct.
void DropUnfoundFiles(std::span<const std::uint32_t> positions);

// Takes out of the list every entry that is the only one of its group left
// (a sole survivor). Its file stays in FileTable and on the disk; its tag is
// cleared and counted off TagCount. Returns the number of entries removed.
std::uint32_t DropSoleSurvivors();

// After the file at list position `position` was deleted: takes it out as
// DropDeletedEntries does and, when exactly one partner of its group is left,
// takes that partner out of the list too (it stays in FileTable and on the
// disk, its tag cleared). Returns the number of list entries removed, 1 or 2.
std::uint32_t DropEntryAndSurvivor(std::uint32_t position);

}  // namespace vdx

#endif  // VDX_CATALOG_CATALOGUE_EDIT_H_
