#include "platform/short_names.h"

#include <gtest/gtest.h>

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
  for (const char* name : {"A", "README.TXT", "X.C", "ABCDEFGH.XYZ", "~1", "A~B.$$$", "{}`@^_.!#%",
                           "0", "Z.Z"}) {
    ShortCode code = 0;
    ASSERT_TRUE(EncodeShortName(name, code)) << name;
    EXPECT_NE(code, 0u);
    EXPECT_EQ(Text(code), name);
  }
}

TEST(ShortCodeTest, RejectsWhatIsNotAnUpperCase83Name) {
  for (const char* name : {"", ".", "..", ".TXT", "A.", "ABCDEFGHI", "A.ABCD", "A.B.C", "readme.txt",
                           "A B", "A+B", "A\x80", "A*", "A?"}) {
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
      {{{"Annual Report 2024.pdf", "ANNUAL~1.PDF"}, {"annual report 2025.pdf", "ANNUAL~2.PDF"}}},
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
  ExpectNames(reg, {{{{"index.html", "INDEX~1.HTM"}}}, dir, dir, {{{"index.htmx", "INDEX~3.HTM"}}}, dir});
}

TEST(ShortNameRegistryTest, NumbersAboveNineShortenTheBasis) {
  ShortNameRegistry reg;
  Listing dir;
  for (int i = 0; i < 12; ++i) {
    std::string host = std::string("longname_") + static_cast<char>('a' + i) + ".text";
    std::string expected =
        i < 9 ? "LONGNA~" + std::to_string(i + 1) + ".TEX" : "LONGN~" + std::to_string(i + 1) + ".TEX";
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
      std::string expected = std::string("IMG_20").substr(0, 7 - digits.size()) + "~" + digits + ".JPG";
      ASSERT_EQ(Text(code), expected) << host;
    }
  }
}

TEST(ShortNameRegistryTest, ClearStartsAFreshRun) {
  ShortNameRegistry reg;
  ExpectNames(reg, {{{{"annual report 2025.pdf", "ANNUAL~1.PDF"}}}});
  reg.Clear();
  ExpectNames(reg, {{{{"Annual Report 2024.pdf", "ANNUAL~1.PDF"}}}});
}

}  // namespace
}  // namespace vdx
