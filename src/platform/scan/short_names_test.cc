#include "platform/scan/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vdx {
namespace {

std::string Text(ShortCode code) {
  char buf[13];
  DecodeShortName(code, buf);
  return buf;
}

TEST(ShortCodeTest, EncodesValidNamesAndRoundTrips) {
  for (const char* name :
       {"A", "README.TXT", "X.C", "ABCDEFGH.XYZ", "~1", "A~B.$$$", "{}`@^_.!#%", "0", "Z.Z"}) {
    ShortCode code = 0;
    ASSERT_TRUE(EncodeShortName(name, code)) << name;
    EXPECT_NE(code, 0u);
    EXPECT_EQ(Text(code), name);
  }
}

TEST(ShortCodeTest, RejectsWhatIsNotAnUpperCase83Name) {
  for (const char* name : {"", ".", "..", ".TXT", "A.", "ABCDEFGHI", "A.ABCD", "A.B.C",
                           "readme.txt", "A B", "A+B", "A\x80", "A*", "A?"}) {
    ShortCode code = 7;
    EXPECT_FALSE(EncodeShortName(name, code)) << name;
    EXPECT_EQ(code, 7u);
  }
}

TEST(ShortCodeTest, CodeOrderIsTheOrderOfPaddedNames) {
  std::vector<std::string> names = {"A", "A.B", "AB", "B", "B~1", "Z", "ZZZZZZZZ.ZZZ"};
  for (std::size_t i = 1; i < names.size(); ++i) {
    ShortCode a, b;
    ASSERT_TRUE(EncodeShortName(names[i - 1], a));
    ASSERT_TRUE(EncodeShortName(names[i], b));
    EXPECT_LT(a, b) << names[i - 1] << " < " << names[i];
  }
}

// Directories listed one after another; each gives its host names in listing
// order and the short names they must get.
struct Listing {
  std::vector<std::pair<std::string, std::string>> entries;
};

void ExpectNames(ShortNameRegistry& reg, const std::vector<Listing>& dirs) {
  int dirNo = 0;
  for (const Listing& dir : dirs) {
    reg.BeginDirectory(dir.entries.size());
    for (const auto& [host, expected] : dir.entries) {
      ShortCode code = 0;
      NameRef ref = 0;
      ASSERT_TRUE(reg.Assign(host, code, ref)) << host;
      EXPECT_EQ(Text(code), expected) << "directory " << dirNo << ", host name \"" << host << "\"";
      InlineName buf;
      EXPECT_EQ(reg.HostName(code, ref, buf), host);
    }
    ++dirNo;
  }
}

TEST(ShortNameRegistryTest, EveryRuleInOneRun) {
  ShortNameRegistry reg;
  ExpectNames(reg, {
                       // The examples, in this order.
                       {{{"Annual Report 2024.pdf", "ANNUAL~1.PDF"},
                         {"annual report 2025.pdf", "ANNUAL~2.PDF"}}},
                       {{{"ANNUAL REPORT 2024.PDF", "ANNUAL~1.PDF"}}},
                       {{{"index.html", "INDEX~1.HTM"}}},
                       {{{"index.html", "INDEX~1.HTM"}}},
                       // Names that are 8.3 already keep them, in upper case.
                       {{{"Main.c", "MAIN.C"}, {"README", "README"}, {"a~b.$$$", "A~B.$$$"}}},
                       // A name with nothing before its dot.
                       {{{".profile", "PROFIL~1"}}},
                       // Bytes of 0x80 and above, spaces, several dots, a trailing dot.
                       {{{"caf\xC3\xA9.txt", "CAF__~1.TXT"},
                         {"my file.txt", "MYFILE~1.TXT"},
                         {"archive.tar.gz", "ARCHIV~1.GZ"},
                         {"a.b.c", "AB~1.C"},
                         {"abc.", "ABC~1"},
                         {"x y z", "XYZ~1"},
                         {"a+b=c", "A_B_C~1"},
                         {"...", "~1"}}},
                       // Two entries with the same 8.3 name in one directory: the first keeps
                       // it, the second gets an alias.
                       {{{"README.TXT", "README.TXT"}, {"readme.txt", "README~1.TXT"}}},
                       // Another folder: the plain name again, and the key keeps its alias.
                       {{{"ReadMe.txt", "README.TXT"}}},
                       {{{"aaa", "AAA"}, {"readme.txt", "README.TXT"}}},
                       // A literal name that looks like an alias is taken from then on.
                       {{{"ANNUAL~3.PDF", "ANNUAL~3.PDF"}}},
                       {{{"annual report 2026.pdf", "ANNUAL~4.PDF"}}},
                       // The key's alias is in use in this directory by an earlier entry:
                       // this directory gets a new alias, the key keeps the first elsewhere.
                       {{{"INDEX~1.HTM", "INDEX~1.HTM"}, {"index.html", "INDEX~2.HTM"}}},
                       {{{"index.html", "INDEX~1.HTM"}}},
                       {{{"Index.htm", "INDEX.HTM"}, {"index.htm2", "INDEX~3.HTM"}}},
                       // Two spellings of one key in one directory.
                       // (A number this key already has from such a directory comes first.)
                       {{{"INDEX.HTML", "INDEX~1.HTM"}, {"index.html", "INDEX~2.HTM"}}},
                   });
}

TEST(ShortNameRegistryTest, ListingADirectoryAgainGivesTheSameNames) {
  ShortNameRegistry reg;
  // The key's alias is in use in this directory, so it gets a second one
  // there, again at every listing; other keys still skip that number.
  Listing dir = {{{"INDEX~1.HTM", "INDEX~1.HTM"},
                  {"README.TXT", "README.TXT"},
                  {"index.html", "INDEX~2.HTM"},
                  {"readme.txt", "README~1.TXT"}}};
  ExpectNames(
      reg, {{{{"index.html", "INDEX~1.HTM"}}}, dir, dir, {{{"index.htmx", "INDEX~3.HTM"}}}, dir});
}

TEST(ShortNameRegistryTest, NumbersAboveNineShortenTheBasis) {
  ShortNameRegistry reg;
  Listing dir;
  for (int i = 0; i < 12; ++i) {
    std::string host = std::string("longname_") + static_cast<char>('a' + i) + ".text";
    std::string expected = i < 9 ? "LONGNA~" + std::to_string(i + 1) + ".TEX"
                                 : "LONGN~" + std::to_string(i + 1) + ".TEX";
    dir.entries.push_back({host, expected});
  }
  ExpectNames(reg, {dir});
}

TEST(ShortNameRegistryTest, LargeFamilyGetsConsecutiveNumbers) {
  // Thousands of photos that share a basis: every one gets its own number,
  // in order, across directories.
  ShortNameRegistry reg;
  std::set<ShortCode> seen;
  int next = 1;
  for (int dirNo = 0; dirNo < 20; ++dirNo) {
    reg.BeginDirectory(1000);
    for (int i = 0; i < 1000; ++i) {
      char host[40];
      std::snprintf(host, sizeof host, "IMG_2024%02d%04d.jpg", dirNo, i);
      ShortCode code;
      NameRef ref;
      ASSERT_TRUE(reg.Assign(host, code, ref));
      EXPECT_TRUE(seen.insert(code).second) << host;
      std::string digits = std::to_string(next++);
      std::string expected =
          std::string("IMG_20").substr(0, 7 - digits.size()) + "~" + digits + ".JPG";
      ASSERT_EQ(Text(code), expected) << host;
    }
  }
}

TEST(ShortCodeTest, DecodesEveryCharacterInEveryPosition) {
  // Codes whose symbols all sit at one value, for every allowed character.
  const std::string allowed = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~";
  for (char c : allowed) {
    for (const std::string& name : {std::string(8, c) + "." + std::string(3, c), std::string(1, c),
                                    std::string(5, c) + "." + std::string(1, c)}) {
      ShortCode code = 0;
      ASSERT_TRUE(EncodeShortName(name, code)) << name;
      EXPECT_EQ(Text(code), name);
    }
  }
}

// Another spelling of a host name: the letters at the given positions change
// case; other bytes stay.
std::string Respell(std::string name, std::size_t every) {
  for (std::size_t i = 0; i < name.size(); i += every) {
    char& c = name[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

TEST(ShortNameRegistryTest, KeysKeepTheirAliasesWhileTheTablesGrow) {
  // Enough long names that the registry's tables grow many times, with names
  // of every length from 9 to 40 bytes, letters on both sides of bytes 0x80
  // and above (which have no case).
  ShortNameRegistry reg;
  std::vector<std::string> hosts;
  for (int i = 0; i < 20000; ++i) {
    std::string host =
        "Report " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 32), 'x');
    if (i % 3 == 0) host += "\xC3\xA9t\xE9";
    host += i % 2 == 0 ? ".Text" : ".doc";
    hosts.push_back(host);
  }
  std::vector<ShortCode> first(hosts.size());
  std::set<ShortCode> seen;
  for (std::size_t start = 0; start < hosts.size(); start += 1000) {
    // A folder of 1000 of them, in listing (byte) order.
    std::vector<std::size_t> dir;
    for (std::size_t i = start; i < start + 1000; ++i) dir.push_back(i);
    std::sort(dir.begin(), dir.end(),
              [&](std::size_t a, std::size_t b) { return hosts[a] < hosts[b]; });
    reg.BeginDirectory(dir.size());
    for (std::size_t index : dir) {
      ShortCode code;
      NameRef ref;
      ASSERT_TRUE(reg.Assign(hosts[index], code, ref)) << hosts[index];
      EXPECT_TRUE(seen.insert(code).second) << hosts[index] << " got a name another key has";
      first[index] = code;
    }
  }
  // Other spellings, each alone in a folder, find their key again and get its
  // alias; their own host names come back.
  for (std::size_t every : {1, 2, 7}) {
    for (std::size_t i = 0; i < hosts.size(); i += 97) {
      std::string host = Respell(hosts[i], every);
      reg.BeginDirectory(1);
      ShortCode code;
      NameRef ref;
      ASSERT_TRUE(reg.Assign(host, code, ref)) << host;
      EXPECT_EQ(code, first[i]) << host << " and " << hosts[i];
      InlineName buf;
      EXPECT_EQ(reg.HostName(code, ref, buf), host);
    }
  }
}

// Names every directory in turn (each sorted into listing order) and
// returns what each entry got, as text.
std::vector<std::string> NameAll(ShortNameRegistry& reg,
                                 std::vector<std::vector<std::string>> dirs) {
  std::vector<std::string> out;
  for (std::vector<std::string>& dir : dirs) {
    std::sort(dir.begin(), dir.end());
    reg.BeginDirectory(dir.size());
    for (const std::string& host : dir) {
      ShortCode code;
      NameRef ref;
      if (!reg.Assign(host, code, ref)) {
        out.push_back(host + " -> full");
        continue;
      }
      InlineName buf;
      out.push_back(host + " -> " + Text(code) + " " + std::string(reg.HostName(code, ref, buf)));
    }
  }
  return out;
}

// Released between scans, the tables are made again when names are next
// given: every name comes out as from a registry that kept them, through
// keys seen before, their other spellings, collisions, '~' names and a roll
// back made while they were released.
TEST(ShortNameRegistryTest, ReleasedTablesGiveTheNamesKeptOnesGive) {
  std::vector<std::vector<std::string>> dirs;
  for (int d = 0; d < 40; ++d) {
    std::vector<std::string> dir = {"Annual Report " + std::to_string(2000 + d % 7) + ".pdf",
                                    "annual report " + std::to_string(2000 + d % 5) + ".pdf",
                                    "ANNUAL~" + std::to_string(1 + d % 4) + ".PDF",
                                    "index.html",
                                    "Index.HTML",
                                    "README.TXT"};
    for (int f = 0; f < 150; ++f)
      dir.push_back("Long Name " + std::to_string(d * 150 + f) + ".text");
    dirs.push_back(dir);
  }
  ShortNameRegistry kept, released;
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    SCOPED_TRACE(d);
    if (d % 3 == 1) released.ReleaseIndexes();
    if (d == 20) {
      const ShortNameRegistry::Mark a = kept.Here(), b = released.Here();
      NameAll(kept, {{"Forgotten long name.txt", "Annual Report 1999.pdf"}});
      NameAll(released, {{"Forgotten long name.txt", "Annual Report 1999.pdf"}});
      released.ReleaseIndexes();
      kept.RollBack(a);
      released.RollBack(b);
    }
    EXPECT_EQ(NameAll(released, {dirs[d]}), NameAll(kept, {dirs[d]}));
  }
}

TEST(ShortNameRegistryTest, RollBackForgetsWhatWasNamedSinceTheMark) {
  // Before the mark, names of every kind: 8.3 names, names with '~', keys
  // that collide within a directory (second aliases).
  const std::vector<std::vector<std::string>> before = {
      {"Annual Report 2024.pdf", "annual report 2024.pdf", "ANNUAL~1.PDF", "index.html"},
      {"README.TXT", "read me.txt", "Index.HTML"}};
  // Named and then forgotten: enough long names to grow the tables and fill
  // more than one arena chunk, more of the same families, more collisions.
  std::vector<std::vector<std::string>> forgotten;
  for (int d = 0; d < 60; ++d) {
    std::vector<std::string> dir = {"Annual Report 2030.pdf",
                                    "ANNUAL~7.PDF",
                                    "index.html",
                                    "INDEX.html",
                                    "Read Me.txt",
                                    "read me.txt"};
    for (int i = 0; i < 500; ++i)
      dir.push_back("Forgotten name " + std::to_string(d) + "-" + std::to_string(i) + "-" +
                    std::string(20, 'q') + ".data");
    forgotten.push_back(dir);
  }
  // After the roll back: names that would have come out differently had the
  // forgotten ones stayed.
  std::vector<std::vector<std::string>> after = {
      {"Annual Report 2030.pdf", "annual report 2031.pdf", "ANNUAL~2.PDF", "index.html",
       "INDEX.HTML", "Forgotten name 0-0.data"},
      {"Read Me.txt", "read me.txt", "ANNUAL~7.PDF", "Forgotten name 59-499-x.data"}};
  for (int i = 0; i < 2000; ++i) after[1].push_back("Later name " + std::to_string(i) + ".txt");

  ShortNameRegistry straight;
  std::vector<std::string> expected = NameAll(straight, before);
  const std::vector<std::string> expectedAfter = NameAll(straight, after);
  expected.insert(expected.end(), expectedAfter.begin(), expectedAfter.end());

  ShortNameRegistry reg;
  std::vector<std::string> got = NameAll(reg, before);
  const ShortNameRegistry::Mark mark = reg.Here();
  const std::size_t bytesBefore = reg.MemoryBytes();
  NameAll(reg, forgotten);
  EXPECT_GT(reg.MemoryBytes(), bytesBefore + (1u << 20));
  reg.RollBack(mark);
  const std::vector<std::string> gotAfter = NameAll(reg, after);
  got.insert(got.end(), gotAfter.begin(), gotAfter.end());
  EXPECT_EQ(got, expected);
  // A second round from the same mark comes out the same.
  reg.RollBack(mark);
  EXPECT_EQ(NameAll(reg, after), expectedAfter);
}

TEST(ShortNameRegistryTest, ClearStartsAFreshRun) {
  ShortNameRegistry reg;
  ExpectNames(reg, {{{{"annual report 2025.pdf", "ANNUAL~1.PDF"}}}});
  reg.Clear();
  ExpectNames(reg, {{{{"Annual Report 2024.pdf", "ANNUAL~1.PDF"}}}});
}

}  // namespace
}  // namespace vdx
