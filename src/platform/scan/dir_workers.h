// The walk's workers: threads that read the directories of the drives being
// scanned ahead of the walk, in about the order the walk will want them, and
// count the clusters each drive's tree occupies.
//
// A read-ahead covers whole drives. Its workers list every directory of them
// (readdir and statx, the entries sorted as a listing sorts them) into a
// tree that mirrors the host tree; the walk then takes each directory's
// listing as it enters the directory. Held listings are bounded: past the
// bound, directories are read only to be counted, and read again as the
// walk comes near; or, when the count may wait for the walk, read at first
// for the directories in them alone (their files are not looked at) and
// read whole as the walk comes near, which is when their files join the
// count. A listing the walk cannot take
// (never read ahead, or unreadable) is the walk's own to read.
//
// Short names are given run-wide in the walk's order, so they cannot be
// given by the workers. A read-ahead may have one naming thread, which goes
// through the listings in exactly the walk's order (drives ascending, each
// depth first, entries in listing order, leaving out what the walk leaves
// out) and names each, so that the walk finds it named. While it runs it
// owns the naming state (see dir_cache.h, which checks the hand-over).
// Should the walk go another way than the one named (a directory that could
// not be entered, or one the workers could not read), or stop early,
// SettleNaming stops the naming thread and forgets every name given beyond
// the walk: the naming state is then exactly the walk's own, and the walk
// names the rest itself.
//
// Everything here is called from the main thread; the workers touch nothing
// outside this module and the host, the naming thread nothing but this
// module and the naming state.
#ifndef VDX_PLATFORM_SCAN_DIR_WORKERS_H_
#define VDX_PLATFORM_SCAN_DIR_WORKERS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/scan/dir_cache.h"

namespace vdx {

struct ReadAheadDrive {
  int drive = 2;
  int rootFd = -1;  // not owned; stays open while the read-ahead runs
  DriveMount mount;
  std::uint32_t rootNode = kNoNode;
  std::uint64_t clusterBytes = 512;
};

// Starts reading the drives ahead (ascending drive order first), after
// stopping a read-ahead that runs. With `keepListings` false the workers
// only count (statistics outside a scan). The count of each drive starts
// afresh. With `nameAhead` (and listings kept) a naming thread starts too:
// the scan's listing must have begun (BeginScanListing), and the caller
// names nothing itself until it has called SettleNaming. With
// `directoriesFirst`, directories past the bound are read at first for their
// directories alone (see above), so that a drive's count is complete only
// once the walk has gone through it; without it they are read whole, and
// counted long before the walk's end. With `leaveFiles` (and listings
// kept), the listings of the drives walked leave their regular files
// unlooked (see ReadHostListing), and the drives' counts hold their
// directories alone.
void StartReadAhead(const std::vector<ReadAheadDrive>& drives, bool keepListings,
                    bool nameAhead = false, bool directoriesFirst = false, bool leaveFiles = false);

// Starts counting one drive's clusters, alongside whatever the workers do,
// unless a count of it was started already.
void StartCount(const ReadAheadDrive& drive);

// Stops the workers and frees what they read; returns once every worker has
// ended. Finished counts are kept; a drive counted beside the walk whose count
// had not finished is counted afresh, by workers that start again for it.
void StopReadAhead();

// Stops the workers and forgets every count too (the drives are unmapped).
void ResetReadAhead();

// True while a read-ahead with listings runs.
bool ReadAheadRunning();

// The listing of the directory `node`, read ahead: `parent` is the node of
// its parent (kNoNode for a drive's root), `host` its host name and `inode`
// the inode of the directory the caller has open as it (0: unknown). Waits
// while a worker reads it, and asks for it first when it is still to be
// read. False when it was not read ahead, could not be read, or what was
// read is another directory.
bool TakeReadAhead(std::uint32_t node, std::uint32_t parent, std::string_view host, ino_t inode,
                   HostListing& listing);

// The listing of the directory `node` as named ahead (arguments as for
// TakeReadAhead), to be installed with InstallNamed. Waits while it is read
// or named. False when it was not named, or not as the next directory of
// the walk: the caller then calls SettleNaming and lists it another way.
bool TakeNamed(std::uint32_t node, std::uint32_t parent, std::string_view host, ino_t inode,
               NamedListing& named);

// Stops the naming thread, if one runs, and forgets what it named beyond the
// listings the walk took; those it forgot are read again for the walk.
void SettleNaming();

// Waits until the naming thread has named the whole tree or as much as it
// may hold, or no longer gets further by itself (it waits for listings read
// again only as the walk comes near); returns at once when none runs. A walk that begins then
// takes named listings only, and the workers have ended or soon end, so
// that their memory is gone before the walk's records grow.
void AwaitNamingLead();

// True while a naming thread runs (or ended on its own and was not settled).
bool NamingAheadRunning();

// The clusters drive `drive`'s tree occupies: its root, every directory
// (at least one cluster each) and every file, each rounded up to clusters.
// `waitMs` bounds the wait for an unfinished count (negative: until it ends).
// False when no count of the drive was ever started; otherwise `clusters`
// is the count so far and `done` tells whether it is complete, and
// `excluded` (when given) the part of it that lies inside directories
// --exclude leaves out (which are counted, but never held or named).
bool DriveClusters(int drive, int waitMs, std::uint64_t& clusters, bool& done,
                   std::uint64_t* excluded = nullptr);

// Takes clusters off a drive's finished count (a file was deleted).
void ForgetClusters(int drive, std::uint64_t clusters);

// Entries held by read-ahead listings now, the most held at once since the
// last StartReadAhead, and the listings the walk took since then (tests).
std::size_t ReadAheadHeldEntries();
std::size_t ReadAheadPeakEntries();
std::size_t ReadAheadTakenListings();
// Listings the walk took named since the last StartReadAhead (tests).
std::size_t NamedAheadTaken();

// How many entries the workers may hold unconsumed, and apart from those,
// five times as many named ones for the naming thread (tests make it small;
// 0 restores the default).
void SetReadAheadBound(std::size_t entries);
// Entries of a directory read again that one worker looks at before the
// rest is shared with the others (tests make it small; 0 restores the
// default), and how many directories were shared so far.
void SetLookPart(std::size_t entries);
std::size_t SharedLooks();
// With false, the workers only count and the walk lists every directory
// itself (tests compare the two).
void SetReadAheadListings(bool on);
// With false, no naming thread starts (tests compare). With `leads`, the
// walk's first take waits until the naming thread has ended, so that it is
// as far ahead as it can get (tests of what it must forget), and then runs
// `afterLead` once (a test changes the tree there).
void SetNamingAhead(bool on, bool leads = false, std::function<void()> afterLead = {});

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_DIR_WORKERS_H_
