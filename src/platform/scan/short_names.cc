#include "platform/scan/short_names.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/scan/mix.h"
#include "platform/scan/varint.h"

namespace vdx {
namespace {

constexpr std::uint64_t kBase = 53;
constexpr std::size_t kMaxAliasNumber = 9999999;  // "~9999999" fills all 8 characters
constexpr std::size_t kHintSlots = 4096;
// The name arena grows in chunks, so that it never holds much more than it
// uses (a doubling vector would waste up to half) and offsets stay valid.
constexpr std::uint32_t kChunkBits = 20;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
constexpr std::size_t kMaxChunks = std::size_t{1} << (31 - kChunkBits);

// The allowed characters in ascending byte order, so that code order is the
// byte order of the blank-padded names.
constexpr char kAllowed[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~";
static_assert(sizeof(kAllowed) - 1 == 52);

struct SymbolTable {
  std::uint8_t symbolOf[256] = {};
  char charOf[53] = {};
  constexpr SymbolTable() {
    for (int i = 0; i < 52; ++i) {
      symbolOf[static_cast<unsigned char>(kAllowed[i])] = static_cast<std::uint8_t>(i + 1);
      charOf[i + 1] = kAllowed[i];
    }
  }
};
constexpr SymbolTable kSymbols;

inline unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Eight bytes at once with 'a'..'z' made capitals; other bytes (0x80 and
// above included) stay as they are.
inline std::uint64_t UpperWord(std::uint64_t w) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t low = w & ~kHigh;                        // each byte's low 7 bits
  std::uint64_t atLeastA = low + 0x1F1F1F1F1F1F1F1Full;  // high bit set from 'a' (0x61)
  std::uint64_t aboveZ = low + 0x0505050505050505ull;    // high bit set from '{' (0x7B)
  std::uint64_t lower = atLeastA & ~aboveZ & ~w & kHigh;
  return w - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// A hash of the name as upper-cased (ASCII) bytes, eight at a time.
std::uint64_t HashUpper(std::string_view s) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = 0xcbf29ce484222325ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ UpperWord(w)) * kMul;
    h ^= h >> 29;
  }
  if (i < s.size()) {
    // The last eight bytes (overlapping the ones before), or what there is
    // of a short name.
    std::uint64_t w = 0;
    if (s.size() >= 8) {
      std::memcpy(&w, s.data() + s.size() - 8, 8);
    } else {
      for (std::size_t k = 0; k < s.size(); ++k)
        w |= std::uint64_t{static_cast<unsigned char>(s[k])} << (8 * k);
    }
    h = (h ^ UpperWord(w)) * kMul;
  }
  return Mix(h);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(static_cast<unsigned char>(a[i])) !=
        UpperAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Packs the name's symbols; `upper` decides whether lower-case letters count
// as their capitals (for host names tried under the first rule).
bool Encode(std::string_view text, bool upper, ShortCode& code, std::uint32_t* caseMask) {
  if (text.size() > 12) return false;  // longer than "NAMEPART.EXT"
  std::uint8_t sym[11] = {};
  std::size_t pos = 0, part = 0, partLen = 0;
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '.') {
      if (part == 1 || partLen == 0) return false;
      part = 1;
      partLen = 0;
      pos = 8;
      continue;
    }
    if (upper && c >= 'a' && c <= 'z') {
      mask |= 1u << i;
      c = UpperAscii(c);
    }
    std::uint8_t s = kSymbols.symbolOf[c];
    if (s == 0 || partLen == (part == 0 ? 8u : 3u)) return false;
    sym[pos++] = s;
    ++partLen;
  }
  if (partLen == 0) return false;  // empty name, or a dot with nothing after it
  std::uint64_t value = 0;
  for (std::uint8_t s : sym) value = value * kBase + s;
  code = value;
  if (caseMask != nullptr) *caseMask = mask;
  return true;
}

// Powers of the base: kPowers.of[10 - i] is the weight of symbol i of a code.
struct BasePowers {
  std::uint64_t of[12] = {};
  constexpr BasePowers() {
    of[0] = 1;
    for (int i = 1; i < 12; ++i) of[i] = of[i - 1] * kBase;
  }
};
constexpr BasePowers kPowers;

constexpr std::uint64_t Weight(std::size_t position) { return kPowers.of[10 - position]; }

// The parts of an alias that do not depend on its number, already weighted
// as parts of its code: the first k characters of the basis for each k up to
// six (no number leaves room for more), and the extension.
struct AliasBase {
  std::uint64_t basis[7] = {};
  std::size_t basisLen = 0;
  std::uint64_t ext = 0;
  // Tells the alias families apart: the basis and the extension together.
  std::uint64_t Family() const { return basis[basisLen] + ext; }
};

AliasBase MakeAliasBase(std::string_view host) {
  constexpr std::uint8_t kUnderscore = kSymbols.symbolOf[static_cast<unsigned char>('_')];
  std::size_t lastDot = host.rfind('.');
  std::uint8_t before[6], after[6];
  std::size_t beforeLen = 0, afterLen = 0;
  bool pastDot = false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c == ' ') continue;
    if (c == '.') {
      if (i == lastDot) pastDot = true;
      continue;
    }
    std::uint8_t s = kSymbols.symbolOf[UpperAscii(c)];
    if (s == 0) s = kUnderscore;
    if (!pastDot) {
      before[beforeLen++] = s;
      // Six characters are all the basis can use: go on at the last dot.
      if (beforeLen == 6) {
        if (lastDot == std::string_view::npos) break;
        i = std::max(i, lastDot - 1);
      }
    } else {
      after[afterLen++] = s;
      if (afterLen == 6) break;
    }
  }
  const std::uint8_t* basis = before;
  std::size_t basisLen = beforeLen, extLen = std::min<std::size_t>(afterLen, 3);
  if (lastDot != std::string_view::npos && beforeLen == 0) {
    // ".profile": the text after the dot is the basis, with no extension.
    basis = after;
    basisLen = afterLen;
    extLen = 0;
  }
  AliasBase base;
  base.basisLen = std::min<std::size_t>(basisLen, 6);
  for (std::size_t i = 0; i < base.basisLen; ++i)
    base.basis[i + 1] = base.basis[i] + basis[i] * Weight(i);
  for (std::size_t i = 0; i < extLen; ++i) base.ext += after[i] * Weight(8 + i);
  return base;
}

// The code of "basis~N.ext": the same value Encode gives for its text, summed
// from the weighted parts.
ShortCode AliasCode(const AliasBase& base, std::uint32_t number) {
  constexpr std::uint64_t kTilde = kSymbols.symbolOf[static_cast<unsigned char>('~')];
  constexpr std::uint64_t kZero = kSymbols.symbolOf[static_cast<unsigned char>('0')];
  if (number == 0 || number > kMaxAliasNumber) return 0;
  std::size_t digits = 1;
  for (std::uint32_t limit = 10; digits < 7 && number >= limit; limit *= 10) ++digits;
  std::size_t len = std::min(base.basisLen, 7 - digits);
  std::uint64_t value = base.basis[len] + kTilde * Weight(len) + base.ext;
  std::size_t at = len + digits;  // where the last digit goes
  for (std::uint32_t v = number; v != 0; v /= 10) value += (kZero + v % 10) * Weight(at--);
  return value;
}

// Open addressing over nonzero 32-bit values with linear probing; what a
// value means (and so its hash and equality) is the owner's business. Each
// slot has a tag byte beside it, 0 when the slot is empty and otherwise made
// from the top bits of its value's hash: a probe walks the small tag array
// and looks at (and the owner decodes) only values that can match.
struct OffsetTable {
  std::vector<std::uint32_t> slots;
  std::vector<std::uint8_t> tags;
  std::size_t count = 0;

  static std::uint8_t TagOf(std::uint64_t hash) {
    return static_cast<std::uint8_t>(1 + (hash >> 56) % 255);
  }

  // Calls visit(value) for each value in the probe sequence of `hash` whose
  // tag matches, until it returns true or an empty slot ends the sequence.
  template <class Visit>
  void Probe(std::uint64_t hash, Visit visit) const {
    if (slots.empty()) return;
    std::size_t mask = slots.size() - 1;
    std::uint8_t tag = TagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      if (tags[i] == 0) return;
      if (tags[i] == tag && visit(slots[i])) return;
    }
  }

  // True when one more value would fill the table beyond seven eighths: the
  // owner then calls Grow and inserts every value again. (A probe reads a
  // byte per slot it passes, so the long runs of a full table cost little
  // next to the memory a sparser one would take.)
  bool Full() const { return (count + 1) * 8 > slots.size() * 7; }

  // Empties the table at a size that takes `values` values without growing.
  void SizeFor(std::size_t values) {
    std::size_t size = 1024;
    while ((values + 1) * 8 > size * 7) size *= 2;
    std::vector<std::uint32_t>().swap(slots);
    std::vector<std::uint8_t>().swap(tags);
    slots.assign(size, 0);
    tags.assign(size, 0);
    count = 0;
  }

  void Grow() {
    std::size_t size = slots.empty() ? 1024 : slots.size() * 2;
    // The old contents are not needed: they go before the new arrays come.
    std::vector<std::uint32_t>().swap(slots);
    std::vector<std::uint8_t>().swap(tags);
    slots.assign(size, 0);
    tags.assign(size, 0);
    count = 0;
  }

  // The table must not be full.
  void Insert(std::uint64_t hash, std::uint32_t value) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (tags[i] != 0) i = (i + 1) & mask;
    slots[i] = value;
    tags[i] = TagOf(hash);
    ++count;
  }

  std::size_t MemoryBytes() const { return slots.capacity() * 4 + tags.capacity(); }
};

// Open addressing over nonzero 64-bit codes.
struct CodeSet {
  std::vector<std::uint64_t> slots;
  std::size_t count = 0;

  void Reset(std::size_t expected) {
    std::size_t cap = 16;
    while (cap * 3 < expected * 4) cap *= 2;
    // The room a huge directory needed goes back once a small one follows.
    if (slots.capacity() > 4096 && slots.capacity() > 4 * cap) {
      std::vector<std::uint64_t>(cap, 0).swap(slots);
    } else {
      slots.assign(cap, 0);
    }
    count = 0;
  }
  bool Contains(std::uint64_t code) const {
    if (slots.empty()) return false;
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = Mix(code) & mask; slots[i] != 0; i = (i + 1) & mask) {
      if (slots[i] == code) return true;
    }
    return false;
  }
  // Adds `code`; false when it was already there.
  bool Insert(std::uint64_t code) {
    // At most three quarters full: a probe passes few taken slots, and a
    // directory of many entries does not take twice their room.
    if (!slots.empty() && (count + 1) * 4 <= slots.size() * 3) {
      std::size_t mask = slots.size() - 1;
      std::size_t i = Mix(code) & mask;
      for (; slots[i] != 0; i = (i + 1) & mask) {
        if (slots[i] == code) return false;
      }
      slots[i] = code;
      ++count;
      return true;
    }
    if (Contains(code)) return false;
    std::vector<std::uint64_t> old = std::move(slots);
    slots.assign(old.empty() ? 16 : old.size() * 2, 0);
    for (std::uint64_t c : old) {
      if (c != 0) Place(c);
    }
    Place(code);
    ++count;
    return true;
  }
  void Place(std::uint64_t code) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = Mix(code) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = code;
  }
};

}  // namespace

bool IsShortNameChar(unsigned char c) { return kSymbols.symbolOf[c] != 0; }

bool EncodeShortName(std::string_view text, ShortCode& code) {
  return Encode(text, false, code, nullptr);
}

bool EncodeShortNameAnyCase(std::string_view text, ShortCode& code) {
  return Encode(text, true, code, nullptr);
}

std::size_t DecodeShortName(ShortCode code, char out[13]) {
  // In three pieces that each fit 32 bits: symbols 0-3, 4-7 and 8-10.
  std::uint8_t sym[11];
  std::uint64_t name = code / kPowers.of[3];
  std::uint32_t pieces[3] = {static_cast<std::uint32_t>(name / kPowers.of[4] % kPowers.of[4]),
                             static_cast<std::uint32_t>(name % kPowers.of[4]),
                             static_cast<std::uint32_t>(code % kPowers.of[3])};
  for (int i = 3; i >= 0; --i) {
    sym[i] = static_cast<std::uint8_t>(pieces[0] % kBase);
    pieces[0] /= kBase;
    sym[4 + i] = static_cast<std::uint8_t>(pieces[1] % kBase);
    pieces[1] /= kBase;
  }
  for (int i = 2; i >= 0; --i) {
    sym[8 + i] = static_cast<std::uint8_t>(pieces[2] % kBase);
    pieces[2] /= kBase;
  }
  std::size_t len = 0;
  for (int i = 0; i < 8 && sym[i] != 0; ++i) out[len++] = kSymbols.charOf[sym[i]];
  if (sym[8] != 0) {
    out[len++] = '.';
    for (int i = 8; i < 11 && sym[i] != 0; ++i) out[len++] = kSymbols.charOf[sym[i]];
  }
  out[len] = '\0';
  return len;
}

// Records in the arena: varint alias number (0 for a later spelling of a key
// that already has one), varint length, host name bytes. Offset 0 is never a
// record, so 0 can mark empty table slots.
struct ShortNameRegistry::Impl {
  // Reserved in full, so that appending a chunk never moves the others'
  // pointers (another thread may be reading records through them).
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
  std::vector<std::uint32_t> chunkUsed;  // bytes used in each chunk
  OffsetTable keys;                      // every record, by hash of the upper-cased name
  OffsetTable aliases;                   // records with an alias number, by hash of the alias
  CodeSet extras;                        // other taken names that look like aliases
  CodeSet used;                          // names given in the directory being listed
  // Further aliases of keys whose first alias was in use in some directory,
  // in ascending order: listing that directory again must give the same one.
  std::unordered_map<std::uint32_t, std::vector<ShortCode>> secondary;
  // What went into `extras` and `secondary`, in order, so that a roll back
  // can take it out again.
  std::vector<ShortCode> extrasLog;
  std::vector<std::uint32_t> secondaryLog;
  struct Hint {
    std::uint64_t family = 0;
    std::uint32_t next = 1;
  };
  // Where the search for a free number of an alias family may start: every
  // number below it is taken, and taken names are never given back, so a
  // forgotten hint only costs time.
  std::vector<Hint> hints;
  // False while `keys` and `aliases` are released.
  bool indexed = true;

  Impl() { Clear(); }

  // Fills `keys` and `aliases` from the arena, in arena order (the order
  // the records were made in, as when the tables grow).
  void Reindex() {
    std::size_t records = 0, numbered = 0;
    ForEachRecord([&](std::uint32_t, const Record& r) {
      ++records;
      if (r.number != 0) ++numbered;
    });
    keys.SizeFor(records);
    aliases.SizeFor(numbered);
    ForEachRecord([&](std::uint32_t offset, const Record& r) {
      keys.Insert(HashUpper(r.name), offset);
      if (r.number != 0) aliases.Insert(Mix(AliasOf(r)), offset);
    });
    indexed = true;
  }

  void Clear() {
    chunks.clear();
    chunks.reserve(kMaxChunks);
    chunkUsed.clear();
    keys = OffsetTable();
    aliases = OffsetTable();
    extras = CodeSet();
    used = CodeSet();
    secondary.clear();
    extrasLog.clear();
    secondaryLog.clear();
    hints.assign(kHintSlots, Hint());
    indexed = true;
  }

  void AddExtra(ShortCode code) {
    if (extras.Insert(code)) extrasLog.push_back(code);
  }
  void AddSecondary(std::uint32_t keyRecord, ShortCode code) {
    secondary[keyRecord].push_back(code);
    secondaryLog.push_back(keyRecord);
  }

  struct Record {
    std::uint32_t number;
    std::string_view name;
  };
  Record Read(std::uint32_t offset) const {
    const std::uint8_t* p = chunks[offset >> kChunkBits].get() + (offset & (kChunkSize - 1));
    Record r;
    r.number = static_cast<std::uint32_t>(GetVarint(p));
    const auto len = static_cast<std::uint32_t>(GetVarint(p));
    r.name = std::string_view(reinterpret_cast<const char*>(p), len);
    return r;
  }

  static ShortCode AliasOf(const Record& r) { return AliasCode(MakeAliasBase(r.name), r.number); }
  ShortCode AliasOf(std::uint32_t offset) const { return AliasOf(Read(offset)); }

  // Calls each(offset, record) for every record, in arena order.
  template <class Each>
  void ForEachRecord(Each each) const {
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      const std::uint8_t* chunk = chunks[c].get();
      std::size_t at = c == 0 ? 1 : 0;
      while (at < chunkUsed[c]) {
        const std::uint8_t* p = chunk + at;
        Record r;
        r.number = static_cast<std::uint32_t>(GetVarint(p));
        const auto len = static_cast<std::uint32_t>(GetVarint(p));
        r.name = std::string_view(reinterpret_cast<const char*>(p), len);
        each(static_cast<std::uint32_t>((c << kChunkBits) | at), r);
        at = static_cast<std::size_t>(p - chunk) + len;
      }
    }
  }

  // Makes room in `keys` (and, for a record with an alias number, in
  // `aliases`) for the record about to be appended. A grown table is filled
  // again from the arena, which then holds exactly its records, read in
  // arena order rather than at random.
  void Reserve(bool withAlias) {
    if (keys.Full()) {
      keys.Grow();
      ForEachRecord(
          [&](std::uint32_t offset, const Record& r) { keys.Insert(HashUpper(r.name), offset); });
    }
    if (withAlias && aliases.Full()) {
      aliases.Grow();
      ForEachRecord([&](std::uint32_t offset, const Record& r) {
        if (r.number != 0) aliases.Insert(Mix(AliasOf(r)), offset);
      });
    }
  }

  bool Taken(ShortCode code) const {
    if (extras.Contains(code)) return true;
    bool found = false;
    aliases.Probe(Mix(code), [&](std::uint32_t v) { return found = (AliasOf(v) == code); });
    return found;
  }

  // The smallest number whose alias nobody has taken and this directory has
  // not used, with that alias in `code`; 0 when none is left.
  std::uint32_t NewNumber(const AliasBase& base, ShortCode& code) {
    std::uint64_t family = base.Family();
    Hint& hint = hints[Mix(family) & (kHintSlots - 1)];
    std::uint32_t n = hint.family == family ? hint.next : 1;
    std::uint32_t firstFree = 0;
    ShortCode candidate = 0;
    for (; n <= kMaxAliasNumber; ++n) {
      candidate = AliasCode(base, n);
      if (Taken(candidate)) continue;
      if (firstFree == 0) firstFree = n;
      if (!used.Contains(candidate)) break;
    }
    if (n > kMaxAliasNumber) return 0;
    hint.family = family;
    hint.next = firstFree == n ? n + 1 : firstFree;
    code = candidate;
    return n;
  }

  bool Append(std::string_view name, std::uint32_t number, std::uint32_t& offset) {
    std::size_t need = name.size() + 10;
    if (need > kChunkSize) return false;
    if (chunks.empty() || chunkUsed.back() + need > kChunkSize) {
      if (chunks.size() == kMaxChunks) return false;
      // Left unwritten, the unused end of the chunk takes no memory.
      chunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize));
      // Offset 0 must never be a record.
      chunkUsed.push_back(chunks.size() == 1 ? 1 : 0);
    }
    std::uint32_t& used = chunkUsed.back();
    std::uint8_t* start = chunks.back().get() + used;
    std::uint8_t* p = PutVarint(start, number);
    p = PutVarint(p, static_cast<std::uint32_t>(name.size()));
    std::memcpy(p, name.data(), name.size());
    offset = static_cast<std::uint32_t>(((chunks.size() - 1) << kChunkBits) | used);
    used += static_cast<std::uint32_t>(static_cast<std::size_t>(p - start) + name.size());
    return true;
  }
};

ShortNameRegistry::ShortNameRegistry() : impl_(std::make_unique<Impl>()) {}
ShortNameRegistry::~ShortNameRegistry() = default;

void ShortNameRegistry::BeginDirectory(std::size_t expected) { impl_->used.Reset(expected); }

bool ShortNameRegistry::Assign(std::string_view hostName, ShortCode& code, NameRef& ref) {
  Impl& m = *impl_;
  if (!m.indexed) m.Reindex();

  // Rule 1: a name that is already 8.3 keeps it, unless the directory has
  // given it to an earlier entry.
  std::uint32_t caseMask = 0;
  ShortCode own = 0;
  if (Encode(hostName, true, own, &caseMask) && m.used.Insert(own)) {
    if (hostName.find('~') != std::string_view::npos) m.AddExtra(own);
    code = own;
    ref = kInlineName | caseMask;
    return true;
  }

  // Rule 2: the key (the upper-cased name) keeps the alias it got first.
  std::uint64_t keyHash = HashUpper(hostName);
  std::uint32_t keyRecord = 0, keyNumber = 0, exactRecord = 0;
  m.keys.Probe(keyHash, [&](std::uint32_t v) {
    Impl::Record r = m.Read(v);
    if (EqualIgnoringCase(r.name, hostName)) {
      if (r.number != 0) {
        keyRecord = v;
        keyNumber = r.number;
      }
      if (r.name == hostName) exactRecord = v;
    }
    return keyRecord != 0 && exactRecord != 0;
  });
  // Every spelling of a key has the same alias base, so this one serves for
  // the key's own alias as well as for a new one.
  AliasBase base = MakeAliasBase(hostName);

  if (keyRecord != 0) {
    ShortCode alias = AliasCode(base, keyNumber);
    if (exactRecord == 0) {
      m.Reserve(false);
      if (!m.Append(hostName, 0, exactRecord)) return false;
      m.keys.Insert(keyHash, exactRecord);
    }
    code = 0;
    if (!m.used.Contains(alias)) {
      code = alias;
    } else if (auto it = m.secondary.find(keyRecord); it != m.secondary.end()) {
      // An alias this key already has from such a directory is smaller than
      // any number nobody has taken yet.
      for (ShortCode other : it->second) {
        if (!m.used.Contains(other)) {
          code = other;
          break;
        }
      }
    }
    if (code == 0) {
      // Taken here by an earlier entry: this directory gets another alias,
      // which no other key may take later; the key keeps its first one.
      if (m.NewNumber(base, code) == 0) return false;
      m.AddExtra(code);
      m.AddSecondary(keyRecord, code);
    }
    m.used.Insert(code);
    ref = exactRecord;
    return true;
  }

  std::uint32_t n = m.NewNumber(base, code);
  if (n == 0) return false;
  std::uint32_t record = 0;
  m.Reserve(true);
  if (!m.Append(hostName, n, record)) return false;
  m.keys.Insert(keyHash, record);
  m.aliases.Insert(Mix(code), record);
  m.used.Insert(code);
  ref = record;
  return true;
}

std::string_view ShortNameRegistry::HostName(ShortCode code, NameRef ref,
                                             InlineName& buffer) const {
  if ((ref & kInlineName) == 0) return impl_->Read(ref).name;
  std::size_t len = DecodeShortName(code, buffer.text);
  for (std::size_t i = 0; i < len; ++i) {
    if ((ref & (1u << i)) != 0) buffer.text[i] = static_cast<char>(buffer.text[i] - 'A' + 'a');
  }
  return std::string_view(buffer.text, len);
}

std::size_t ShortNameRegistry::MemoryBytes() const {
  const Impl& m = *impl_;
  return m.chunks.size() * kChunkSize + m.chunkUsed.capacity() * 4 + m.keys.MemoryBytes() +
         m.aliases.MemoryBytes() + m.extras.slots.capacity() * 8 + m.used.slots.capacity() * 8 +
         m.hints.capacity() * sizeof(Impl::Hint);
}

ShortNameRegistry::Mark ShortNameRegistry::Here() const {
  const Impl& m = *impl_;
  Mark mark;
  mark.chunks = m.chunks.size();
  mark.lastChunkUsed = m.chunkUsed.empty() ? 0 : m.chunkUsed.back();
  mark.extras = m.extrasLog.size();
  mark.secondary = m.secondaryLog.size();
  return mark;
}

void ShortNameRegistry::RollBack(const Mark& mark) {
  Impl& m = *impl_;
  m.chunks.resize(mark.chunks);
  m.chunkUsed.resize(mark.chunks);
  if (!m.chunkUsed.empty()) m.chunkUsed.back() = mark.lastChunkUsed;
  // The tables are filled again from what the arena still holds (or when
  // names are next given, if they are released).
  if (m.indexed) m.Reindex();
  while (m.secondaryLog.size() > mark.secondary) {
    auto it = m.secondary.find(m.secondaryLog.back());
    it->second.pop_back();
    if (it->second.empty()) m.secondary.erase(it);
    m.secondaryLog.pop_back();
  }
  m.extrasLog.resize(mark.extras);
  m.extras = CodeSet();
  for (ShortCode code : m.extrasLog) m.extras.Insert(code);
  // A hint may point past numbers that are free again.
  m.hints.assign(kHintSlots, Impl::Hint());
}

void ShortNameRegistry::Clear() { impl_->Clear(); }

void ShortNameRegistry::ReleaseIndexes() {
  Impl& m = *impl_;
  m.keys = OffsetTable();
  m.aliases = OffsetTable();
  m.used = CodeSet();
  m.indexed = false;
}

}  // namespace vdx
