#include "frame/options.h"

#include <cstdio>
#include <string>

#include "catalog/drive_table.h"
#include "catalog/scan_mask.h"
#include "core/key_input.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

constexpr std::uint8_t kQuestionAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory;

enum SeenBit : unsigned { kSeenDrives = 1, kSeenMode = 2, kSeenMask = 4, kSeenList = 8 };

// The most the output dialog takes as typed.
constexpr std::size_t kListNameMax = 44;

// The argument being checked, as given: a refusal names it on standard error.
std::string g_argument;

void RefusalLine(std::string_view message) {
  if (g_argument.empty()) return;
  std::string line = "option \"" + g_argument + "\" refused";
  if (!message.empty()) line += ": " + std::string(message);
  ErrorLine(line);
}

// The dialog types the name key by key: a control character would act as
// Enter, Backspace or Esc, a code of 0x80 or more and a 45th character are
// refused. Only a name it takes exactly as typed can be checked here.
bool TypesAsItStands(const std::string& name) {
  if (name.size() > kListNameMax) return false;
  for (char ch : name) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 0x20 || code >= 0x7F) return false;
  }
  return true;
}
constexpr const char* kUsageLines[] = {
    "Usage: VDX [options]\n",
    "Options are:\n\n",
    "  /d=  - Drive letter list. Defaults to current.\n",
    "         Example : VDX /d=cd\n\n",
    "  /m=  - Scan mode. Defaults to Name.\n",
    "         Exapmle : VDX /d=cd /m=alias\n\n",
    "  /f=  - Filename mask. Defaults to *.*\n",
    "         Example : VDX /d=cd /m=alias /f=read*.*\n\n",
    "  /l=  - Output filename. If none, remain in program.\n",
    "         Example : VDX /d=cd /m=alias /f=read*.* /l=dupes.dup\n\n",
    "         If this option is used, VDX will scan the disk(s), write the list\n",
    "         and return to DOS.\n\n",
};

void UpperCase(std::string& text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

[[noreturn]] void SyntaxError(char option) {
  char message[40];
  std::snprintf(message, sizeof message, "Syntax error in '/%c=' option.", option + ('a' - 'A'));
  ShowUsage(message);
}

// The question for an existing list file, answered from the keyboard (never
// from the key script): A or W, or Esc, Ctrl-C or Ctrl-Break to give up.
KeyCode AskAppendOrWrite(const std::string& name) {
  StdoutWrite(name + " already exists.\nEnter 'A' or 'W' to append to or write over the file. ");
  for (;;) {
    const KeyCode key = KeyCodeFromBios(BiosReadKey());
    if (key == kKeyEsc || key == 0 || key == 3) ShowUsage("User aborted.");
    if (key >= 0x80) continue;
    const KeyCode upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
    if (upper == 'A' || upper == 'W') {
      StdoutWrite("\n");
      return upper;
    }
    // Nobody sees the question: input that does not answer it (`yes`) would
    // be read for ever.
    if (!ScreenOnTerminal()) {
      ErrorLine("the input does not answer the question about the existing list file (A or W)");
      ProgramExit(1);
    }
  }
}

// Checks the list file named by /l= before anything is shown, and queues the
// answer to the dialog's existing-file question.
void CheckListFile(const std::string& name) {
  RunState.CriticalError = 0;
  FindRecord entry;
  if (DosFindFirst(name, kQuestionAttributes, entry)) {
    if (RunState.CriticalError) ShowUsage("Bad output filename.");
    const std::uint8_t attrib = entry.attrib;
    if (attrib & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory)) {
      char line[512];
      std::snprintf(line, sizeof line, "%s is a%s%s%s%s.", name.c_str(),
                    (attrib & kAttrReadOnly) ? " Read-only" : "",
                    (attrib & kAttrHidden) ? " Hidden" : "",
                    (attrib & kAttrSystem) ? " System" : "",
                    (attrib & kAttrDirectory) ? " Directory" : " File");
      RefusalLine(line);
      StdoutWrite(line);
      StdoutWrite("\n");
      ProgramExit(1);
    }
    const int handle = DosOpenRead(name);
    if (RunState.CriticalError || handle < 0) ShowUsage("Bad output filename.");
    DosClose(handle);
    PushKey(AskAppendOrWrite(name));
  } else {
    if (RunState.CriticalError) ShowUsage("Bad output filename.");
    const int handle = DosOpenRead(name);
    if (RunState.CriticalError) ShowUsage("Bad output filename.");
    if (handle >= 0) {
      DosClose(handle);
      ShowUsage("DOS problem... DOS can't find the output file, but VDX can open it.");
    }
  }
}

}  // namespace

void BreakHandler() {}

void CriticalErrorHandler() { RunState.CriticalError = 1; }

std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += line;
  return text;
}

void ShowUsage(std::string_view message) {
  RefusalLine(message);
  ConPuts("\n");
  const std::uint8_t saved = ConGetTextAttr();
  const std::string banner = ProgramBanner();
  ConTextAttr(0x1F);
  ConGotoXY((80 - static_cast<int>(banner.size())) / 2 + 1, ConWhereY());
  ConPuts(banner);
  ConTextAttr(saved);
  ConPuts("\n\n");
  ConPuts(UsageText());
  ConTextAttr(0x0F);
  ConPuts(message);
  ConTextAttr(saved);
  // The shell's prompt comes on a line of its own.
  if (!message.empty()) ConPuts("\n");
  ProgramExit(1);
}

// An unattended run without /d= scans the current drive alone. With other
// drives mapped that is easily a script's mistake (its output drive made the
// current one), which would end with an empty list and status 0: the run
// says on standard error which drive it scans and how to name the others.
static void SayWhichDriveAlone() {
  std::string current, mapped;
  for (int drive = 2; drive < kDriveCount; ++drive) {
    const std::uint16_t flags = DriveTable.DriveFlags[drive];
    if ((flags & kDrivePresent) == 0) continue;
    const std::string name = std::string(1, static_cast<char>('A' + drive)) + ":";
    mapped += (mapped.empty() ? "" : " ") + name;
    if ((flags & kDriveSelected) != 0) current = name;
  }
  if (current.empty() || mapped == current || ScreenOnTerminal()) return;
  ErrorLine("without /d= only the current drive " + current +
            " is scanned; the drives mapped are " + mapped + " (/d= names those to scan)");
}

void SelectDrivesFromList(std::string_view text) {
  bool first = true;
  for (char ch : text) {
    if (ch < 'A' || ch > 'Z') continue;
    if (first) {
      for (std::uint16_t& flags : DriveTable.DriveFlags) flags &= ~kDriveSelected;
      first = false;
    }
    DriveTable.DriveFlags[ch - 'A'] |= kDriveSelected;
  }
}

void ParseOptions(std::vector<std::string>& args) {
  DosSetBreakChecking(false);
  DosSetBreakHandler(BreakHandler);
  DosSetCriticalErrorHandler(CriticalErrorHandler);
  RunState.CriticalError = 0;
  ProbeDrives();

  unsigned seen = 0;
  std::string listName;
  std::string listArgument;
  for (std::string& arg : args) {
    g_argument = arg;
    UpperCase(arg);
    if (arg.size() < 2 || arg[0] != '/') ShowUsage("");
    const char option = arg[1];
    unsigned bit = 0;
    switch (option) {
      case 'D':
        bit = kSeenDrives;
        break;
      case 'M':
        bit = kSeenMode;
        break;
      case 'F':
        bit = kSeenMask;
        break;
      case 'L':
        bit = kSeenList;
        break;
      default:
        ShowUsage("");
    }
    if (arg.size() < 3 || arg[2] != '=') SyntaxError(option);
    if (seen & bit) continue;
    seen |= bit;
    const std::string value = arg.substr(3);
    switch (bit) {
      case kSeenDrives:
        SelectDrivesFromList(value);
        break;
      case kSeenMode:
        if (value == "ALIAS") {
          PushKey(kKeyF4);
        } else if (value != "NAME") {
          SyntaxError(option);
        }
        break;
      case kSeenMask:
        if (!SetScanMask(value)) ShowUsage("Bad filename mask in '/f=' option.");
        break;
      default:
        listName = value;
        listArgument = g_argument;
        break;
    }
  }
  g_argument = listArgument;
  if (!(seen & kSeenList)) return;

  RunState.UnattendedRun = 1;
  if (!(seen & kSeenDrives)) SayWhichDriveAlone();
  PushKey(kKeyF5);
  PushKey(kKeyF9);
  for (char ch : listName) PushKey(static_cast<unsigned char>(ch));
  if (!listName.empty() && listName.back() == ':') ShowUsage("Bad output filename.");
  if (!TypesAsItStands(listName)) ShowUsage("Bad output filename.");
  PushKey(kKeyEnter);
  CheckListFile(listName);
  for (int i = 0; i < 3; ++i) PushKey(kKeyEsc);
  g_argument.clear();
}

}  // namespace vdx
