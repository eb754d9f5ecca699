/*
 * Checks the JSON text by reading it back with an independent parser, so most comparisons are of
 * values and not of spacing. The helpers for strings, UTF-8, Base64 and times are tested first on
 * small tables; the whole document is then built through the same calls the report makes, with and
 * without files.
 */
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vdx {
namespace {

using nlohmann::json;

TEST(JsonReportTest, StringsSurviveARealParser) {
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and backslash \\",
      "C:\\DOS\\FORMAT.COM",
      "tab\tline\n",
      "\x01\x1F\x7F",
      "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80",
  };
  for (const std::string& text : texts) {
    const json parsed = json::parse(JsonString(text));
    EXPECT_EQ(parsed.get<std::string>(), text);
  }
  // The parser would accept other spellings of this character, so the exact escape is compared
  // here.
  EXPECT_EQ(JsonString("a\x01"), "\"a\\u0001\"");
}

TEST(JsonReportTest, Utf8Base64AndTimes) {
  // The edges of UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 is one past
  // it. C0 AF is an overlong slash, ED A0 80 a surrogate, and E6 97 a character cut short.
  const struct {
    std::string text;
    bool utf8;
  } utf8Cases[] = {
      {"", true},
      {"/x/caf\xC3\xA9", true},
      {"/x/\xF4\x8F\xBF\xBF", true},
      {"/x/caf\xE9", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE6\x97", false},
  };
  for (const auto& c : utf8Cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;

  // Lengths 1 to 4 cover both paddings and a second block. The last case gives its length because
  // the literal holds a zero byte; 0xFFFE00 splits into 63, 63, 56 and 0, hence "//4A".
  const struct {
    std::string bytes, base64;
  } base64Cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& c : base64Cases) EXPECT_EQ(Base64(c.bytes), c.base64) << c.bytes;

  // Includes a leap day in a century year and a time before the epoch, which must not be rounded
  // towards zero.
  const struct {
    std::int64_t seconds;
    const char* iso;
  } timeCases[] = {
      {0, "1970-01-01T00:00:00Z"},          {951782400, "2000-02-29T00:00:00Z"},
      {1709733906, "2024-03-06T14:05:06Z"}, {-1, "1969-12-31T23:59:59Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const auto& c : timeCases) EXPECT_EQ(IsoTime(c.seconds), c.iso) << c.seconds;
}

JsonFile File(std::uint32_t group, std::string dosPath, std::string hostPath, std::uint64_t size,
              bool facts = true) {
  JsonFile file;
  file.group = group;
  file.dosPath = std::move(dosPath);
  file.hostPath = std::move(hostPath);
  file.size = size;
  file.haveFacts = facts;
  // The inode follows from the size, so size 10 gives 1010. Facts are filled in even when the flag
  // is false, which shows that the flag alone makes them null.
  file.facts.id = {2049, 1000 + size};
  file.facts.mtimeSeconds = 1709733906;
  file.facts.regular = true;
  return file;
}

TEST(JsonReportTest, DocumentHoldsModeDrivesAndGroupsInOrder) {
  JsonReportText text("ALIAS", {{2, "/srv/data"}, {3, "/media/caf\xE9"}});
  // Group 7 comes before group 2 to show that list order is kept and nothing is sorted.
  const JsonFile files[] = {
      File(7, "C:\\A\\X.TXT", "/srv/data/a/x.txt", 10),
      File(7, "D:\\X.TXT", "/media/caf\xE9/x.txt", 10),
      File(2, "C:\\Y~1.TXT", "/srv/data/y \"quoted\".txt", 18446744073709551615u),
      File(2, "C:\\Z.TXT", "", 3, false),
  };
  for (const JsonFile& file : files) text.File(file);
  text.Finish();
  const json doc = json::parse(text.text());

  EXPECT_EQ(doc["mode"], "ALIAS");
  ASSERT_EQ(doc["drives"].size(), 2u);
  EXPECT_EQ(doc["drives"][0], json::parse(R"({"drive": "C:", "host_dir": "/srv/data"})"));
  EXPECT_EQ(doc["drives"][1]["drive"], "D:");
  EXPECT_TRUE(doc["drives"][1]["host_dir"].is_null());
  EXPECT_EQ(doc["drives"][1]["host_dir_base64"], Base64("/media/caf\xE9"));

  ASSERT_EQ(doc["groups"].size(), 2u);
  EXPECT_EQ(doc["groups"][0]["group"], 7);
  EXPECT_EQ(doc["groups"][1]["group"], 2);
  ASSERT_EQ(doc["groups"][0]["files"].size(), 2u);
  ASSERT_EQ(doc["groups"][1]["files"].size(), 2u);

  const json& first = doc["groups"][0]["files"][0];
  EXPECT_EQ(first, json::parse(R"({"group": 7, "dos_path": "C:\\A\\X.TXT",
      "host_path": "/srv/data/a/x.txt", "size": 10, "mtime": "2024-03-06T14:05:06Z",
      "device": 2049, "inode": 1010})"));
  const json& notUtf8 = doc["groups"][0]["files"][1];
  EXPECT_TRUE(notUtf8["host_path"].is_null());
  EXPECT_EQ(notUtf8["host_path_base64"], Base64("/media/caf\xE9/x.txt"));
  const json& quoted = doc["groups"][1]["files"][0];
  EXPECT_EQ(quoted["host_path"], "/srv/data/y \"quoted\".txt");
  // The largest 64-bit value, which a signed or floating-point number on the way would spoil.
  EXPECT_EQ(quoted["size"].get<std::uint64_t>(), 18446744073709551615u);
  const json& gone = doc["groups"][1]["files"][1];
  EXPECT_EQ(gone["dos_path"], "C:\\Z.TXT");
  for (const char* key : {"host_path", "mtime", "device", "inode"}) {
    EXPECT_TRUE(gone[key].is_null()) << key;
  }
  // Tells a missing file from one whose path is not UTF-8: both have a null path, but only the
  // latter has the Base64 field.
  EXPECT_FALSE(gone.contains("host_path_base64"));
}

// Finish follows the constructor directly, so no group is there to close.
TEST(JsonReportTest, EmptyListIsAValidDocument) {
  JsonReportText text("NAME", {});
  text.Finish();
  EXPECT_EQ(json::parse(text.text()),
            json::parse(R"({"mode": "NAME", "drives": [], "groups": []})"));
}

}  // namespace
}  // namespace vdx
