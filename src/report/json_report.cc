/*
 * Builds the JSON document by appending to one string, never looking back at what is already
 * there, so the caller may empty text() between calls. The order of calls matters: the constructor
 * writes the header and leaves the "groups" array open, File() adds one record at a time, and
 * Finish() closes what is still open. Between calls only inGroup_ and group_ tell which brackets
 * are pending. The free functions at the end turn strings, raw bytes and times into JSON-ready
 * text.
 */
#include "report/json_report.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>

#include "platform/host/string_printf.h"
#include "platform/screen/video.h"

namespace vdx {
namespace {

// "key": "text", or null and "key_base64" with the bytes when the text is
// not UTF-8; plain null when there is no text.
void AppendPathField(std::string& out, const char* key, std::string_view path) {
  // The key is copied without escaping, so it must hold no quote, backslash or control character.
  out += '"';
  out += key;
  out += "\": ";
  if (path.empty()) {
    out += "null";
  } else if (IsUtf8(path)) {
    out += JsonString(path);
  } else {
    out += "null, \"";
    out += key;
    out += "_base64\": \"";
    out += Base64(path);
    out += '"';
  }
}

// Works for 0 to 25 only: 2 gives "C:", while 26 would give "[:".
std::string DriveName(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

}  // namespace

JsonReportText::JsonReportText(std::string_view mode, const std::vector<JsonDrive>& drives,
                               const ScanFilters* filters) {
  text_ = "{\"mode\": " + JsonString(mode) + ",\n \"drives\": [";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    text_ += i == 0 ? "\n  " : ",\n  ";
    text_ += "{\"drive\": " + JsonString(DriveName(drives[i].drive)) + ", ";
    AppendPathField(text_, "host_dir", drives[i].hostDir);
    text_ += '}';
  }
  text_ += "],\n";
  if (filters != nullptr) {
    text_ +=
        StringPrintf(" \"filters\": {\"min_size\": %" PRIu64 ", \"max_size\": ", filters->minSize);
    text_ += filters->maxSizeGiven ? StringPrintf("%" PRIu64, filters->maxSize) : "null";
    text_ += filters->noEmpty ? ", \"no_empty\": true" : ", \"no_empty\": false";
    text_ += ", \"exclude\": [";
    for (std::size_t i = 0; i < filters->excludes.size(); ++i) {
      const std::string& pattern = filters->excludes[i];
      if (i > 0) text_ += ", ";
      text_ += IsUtf8(pattern) ? JsonString(pattern) : "{\"base64\": \"" + Base64(pattern) + "\"}";
    }
    text_ += "]},\n";
  }
  text_ += " \"groups\": [";
}

void JsonReportText::File(const JsonFile& file) {
  // inGroup_ is tested first because group_ starts at 0: a first group numbered 0 would otherwise
  // look already open. For groups 1, 1, 2 the second file only adds a comma, and the third closes
  // group 1 before opening group 2. Files of one group must therefore arrive together, or the
  // group appears twice.
  const bool newGroup = !inGroup_ || file.group != group_;
  if (newGroup) {
    text_ += inGroup_ ? "]},\n  " : "\n  ";
    text_ += StringPrintf("{\"group\": %" PRIu32 ", \"files\": [", file.group);
    inGroup_ = true;
    group_ = file.group;
  }
  text_ += newGroup ? "\n    " : ",\n    ";
  text_ += StringPrintf("{\"group\": %" PRIu32 ", \"dos_path\": ", file.group);
  text_ += JsonString(file.dosPath);
  text_ += ", ";
  AppendPathField(text_, "host_path", file.hostPath);
  text_ += StringPrintf(", \"size\": %" PRIu64 ", ", file.size);
  if (file.haveFacts) {
    text_ += "\"mtime\": \"" + IsoTime(file.facts.mtimeSeconds) + "\"";
    text_ += StringPrintf(", \"device\": %" PRIu64 ", \"inode\": %" PRIu64, file.facts.id.device,
                          file.facts.id.inode);
  } else {
    text_ += "\"mtime\": null, \"device\": null, \"inode\": null";
  }
  if (file.tagged != JsonTagged::kUnmarked) {
    text_ += file.tagged == JsonTagged::kTagged ? ", \"tagged\": true" : ", \"tagged\": false";
  }
  text_ += '}';
}

void JsonReportText::Finish() {
  // With no files there is no group to close, and the array stays empty: "groups": [].
  if (inGroup_) text_ += "]}";
  text_ += "]}\n";
  inGroup_ = false;
}

std::string JsonString(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : utf8) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20 and
    // be escaped as control characters.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t ch;
    // The loop has no step of its own: DecodeUtf8 moves `at` past each character it accepts. Empty
    // text counts as valid.
    if (!DecodeUtf8(text, at, ch)) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t block = 0;
    // Always shifts three times, so a short last block is padded with zero bits and its digits
    // stay at the same positions.
    for (std::size_t k = 0; k < 3; ++k) {
      block <<= 8;
      if (k < n) block |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 digits, and '=' takes the rest: the single byte 0x4D makes the block
      // 0x4D0000, digits 19 and 16, hence "TQ==".
      out += k <= n ? kDigits[(block >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string IsoTime(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds towards the past, which keeps the time of day from going negative before 1970: -1
  // gives 1969-12-31T23:59:59Z.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{time - day};
  return StringPrintf("%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()));
}

}  // namespace vdx
