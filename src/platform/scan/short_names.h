// Short names: every host entry gets an 8.3 name, upper case, unique in its
// directory. A host name that is already a valid 8.3 name in some mix of
// cases keeps it; every other name gets an alias "BASIS~N.EXT" whose number
// is kept for the whole run, per upper-cased host name, so that equal names in
// different folders get equal short names and different names different ones.
#ifndef VDX_PLATFORM_SCAN_SHORT_NAMES_H_
#define VDX_PLATFORM_SCAN_SHORT_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vdx {

// An 8.3 name packed into 64 bits: 11 symbols (8 for the name part, 3 for the
// extension), each 0 for "no character" or 1..52 for one of the allowed
// characters, in base 53 with the first symbol most significant. Comparing
// codes orders names as their blank-padded texts; a valid name is never 0.
using ShortCode = std::uint64_t;

// The characters allowed in a short name: digits, A-Z and ! # $ % & ' ( ) - @
// ^ _ ` { } ~.
bool IsShortNameChar(unsigned char c);

// Packs an upper-case 8.3 name ("README.TXT", "A", "X.C"). False, with `code`
// untouched, when the text is not one (empty or long parts, a second dot, a
// character outside the allowed set, lower case).
bool EncodeShortName(std::string_view text, ShortCode& code);
// As EncodeShortName, with 'a'..'z' taken as their capitals: a name typed
// in either case.
bool EncodeShortNameAnyCase(std::string_view text, ShortCode& code);

// Writes the name of a valid code as NUL-terminated text into `out`; returns
// its length (at most 12).
std::size_t DecodeShortName(ShortCode code, char out[13]);

// How a directory's table finds an entry's host name again: a record of the
// registry, or (bit 31 set) the letter cases of a host name that is its own
// short name, bit i set when character i is lower case.
using NameRef = std::uint32_t;
inline constexpr NameRef kInlineName = 0x80000000u;

// Host name text for an inline NameRef (at most 12 bytes).
struct InlineName {
  char text[13];
};

// The run-wide naming state: which upper-cased host names have which alias,
// and which alias-like names are taken. Memory stays compact (a byte arena of
// host names and open-addressing tables of 32-bit offsets): it grows with the
// number of distinct long names, not with the number of directories listed.
class ShortNameRegistry {
 public:
  ShortNameRegistry();
  ~ShortNameRegistry();
  ShortNameRegistry(const ShortNameRegistry&) = delete;
  ShortNameRegistry& operator=(const ShortNameRegistry&) = delete;

  // Starts naming one directory's entries; the names handed out until the
  // next call are unique among themselves. `expected` sizes the table of
  // names used in the directory.
  void BeginDirectory(std::size_t expected);

  // Names the next entry of the directory; entries must come in listing
  // order (host names sorted as bytes). On success sets `code` and `ref`.
  // False only when the registry is full (no alias number or arena space left).
  bool Assign(std::string_view hostName, ShortCode& code, NameRef& ref);

  // The host name of an entry named by Assign. For a record the view points
  // into the registry and is valid until the next Assign; for an inline name
  // it points into `buffer`. A record once written never moves: one thread
  // may read records it was handed while another assigns names.
  std::string_view HostName(ShortCode code, NameRef ref, InlineName& buffer) const;

  // A point in the registry's history, to come back to: names assigned
  // after it can be forgotten again as if they had never been given.
  struct Mark {
    std::size_t chunks = 0;
    std::uint32_t lastChunkUsed = 0;
    std::size_t extras = 0;
    std::size_t secondary = 0;
  };
  Mark Here() const;
  // Forgets every record, alias and taken name made since `mark` (which
  // must come from this registry, since its last Clear).
  void RollBack(const Mark& mark);

  // Frees the tables that find a name's record and an alias's owner; the
  // next Assign makes them again from the arena. For when no names are to
  // be given for a while (after a scan): host names stay readable.
  void ReleaseIndexes();

  // Bytes held by the registry's arena and tables.
  std::size_t MemoryBytes() const;

  // Forgets every alias and taken name (a fresh run).
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_SHORT_NAMES_H_
