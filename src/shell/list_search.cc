#include "shell/list_search.h"

#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "shell/list_window.h"
#include "ui/main_screen.h"

namespace vdx {
namespace {

constexpr std::string_view kPrompt = "Search for: ";
constexpr const char* kEmptyList = "No duplicate files in list.  Function cancelled.";

struct SearchState {
  std::string text;  // the last text searched for
};
SearchState g_search;

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool NameHolds(const char* name, std::string_view text) {
  const std::string_view whole(name);
  for (std::size_t at = 0; at + text.size() <= whole.size(); ++at) {
    std::size_t i = 0;
    while (i < text.size() && Upper(whole[at + i]) == Upper(text[i])) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

// The text as a host path writes it: the code page's characters beyond
// ASCII (typed letters such as an e acute) in UTF-8.
std::string HostForm(std::string_view text) {
  std::string host;
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x80) {
      host += ch;
    } else {
      AppendUtf8(host, Cp437ToUnicode(byte));
    }
  }
  return host;
}

// A character that can be typed into the text: printable ASCII, or a
// character of the code page beyond it.
bool Typeable(KeyCode key) { return (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF); }

// The prompt and the text typed so far, the cursor after it.
void ShowInput(const std::string& text) {
  WinClear(MessageWindow);
  WinPuts(MessageWindow, 0, 1, kColourMessage, std::string(kPrompt) + text);
  WinShow(MessageWindow, 1, 0);
  // The message line is screen row 6 from column 1; the console counts
  // from 1.
  ConGotoXY(static_cast<int>(3 + kPrompt.size() + text.size()), 7);
}

// The text typed, or empty after Esc.
std::string ReadText() {
  std::string text;
  ShowInput(text);
  CursorOn();
  for (;;) {
    const KeyCode key = ReadKey();
    if (key == kKeyEsc) {
      text.clear();
      break;
    }
    if (key == kKeyEnter) {
      if (text.empty()) text = g_search.text;
      break;
    }
    if (key == kKeyBackspace && !text.empty()) {
      text.pop_back();
    } else if (Typeable(key) && text.size() < kSearchTextMax) {
      text += static_cast<char>(key);
    } else {
      Tone(kWarningTone);
      continue;
    }
    ShowInput(text);
  }
  CursorOff();
  ShowMessage("");
  return text;
}

// Moves the bar to the next entry after the bar that holds `text`.
bool SearchFor(const std::string& text) {
  g_search.text = text;
  std::uint32_t found = 0;
  bool wrapped = false;
  if (!FindInList(static_cast<std::uint32_t>(ListView.current), text, found, wrapped)) {
    ShowNotice("No entry of the list holds the text searched for.");
    return false;
  }
  if (wrapped) ShowMessage("Search went on from the top of the list");
  if (found == static_cast<std::uint32_t>(ListView.current)) {
    if (!wrapped) return false;
    ShowMessage("No other entry holds the text searched for");
    return false;
  }
  return MoveTo(found);
}

}  // namespace

bool EntryHolds(std::uint32_t position, std::string_view text) {
  const FileRecord& file = ListFile(position);
  if (NameHolds(file.found.name, text)) return true;
  std::string host;
  return DosEntryHostPath(BuildFilePath(file), host) &&
         host.find(HostForm(text)) != std::string::npos;
}

bool FindInList(std::uint32_t from, std::string_view text, std::uint32_t& found, bool& wrapped) {
  const std::uint32_t count = Catalogue.DupCount;
  if (count == 0 || text.empty()) return false;
  for (std::uint32_t step = 1; step <= count; ++step) {
    const std::uint32_t p = (from + step) % count;
    if (EntryHolds(p, text)) {
      found = p;
      wrapped = from + step >= count;
      return true;
    }
  }
  return false;
}

bool SearchList() {
  if (Catalogue.DupCount == 0) {
    ShowNotice(kEmptyList);
    return false;
  }
  const std::string text = ReadText();
  if (text.empty()) return false;
  return SearchFor(text);
}

bool SearchAgain() {
  if (Catalogue.DupCount == 0) {
    ShowNotice(kEmptyList);
    return false;
  }
  if (g_search.text.empty()) {
    Tone(kWarningTone);
    return false;
  }
  return SearchFor(g_search.text);
}

}  // namespace vdx
