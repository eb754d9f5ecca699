// Process services: the platform's own command-line options, the choice of
// backend, signals, exit routines and the one way out.
#include "platform/host/process.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string_view>
#include <thread>

#include "platform/host/backend.h"
#include "platform/host/display.h"
#include "platform/host/drives.h"
#include "platform/host/memory.h"
#include "platform/host/process_internal.h"
#include "platform/host/scan_filters.h"

namespace vdx {
namespace {

// These globals hold the outcome of the last PlatformInit, which puts them back to their defaults
// before it parses. A command line that ParseOptions refuses therefore leaves the defaults in
// place, not the options of an earlier start.
bool g_mono = false;
bool g_quiet = false;
std::string g_hostListPath;
std::string g_jsonPath;
CleanUpOptions g_cleanUp;
// Used as a stack by AtProgramExit and RunExitRoutines. PlatformInit does not clear it, so
// routines registered before a second start still run at the end.
std::vector<void (*)()> g_exitRoutines;
// Atomic because OnTerminateSignal may read it at any moment, even while SetSignalRestore is
// storing a new pointer.
std::atomic<void (*)()> g_signalRestore{nullptr};
std::string g_exitReason;
// Called by ProgramExit only. The atexit hook runs the exit routines but not this one.
void (*g_stdoutFinisher)() = nullptr;
// The screen texts already written to standard error in this run.
std::set<std::string, std::less<>> g_echoed;

// ---- Options ----------------------------------------------------------------

struct Options {
  // Holds at most one entry per drive letter, since ParseDrive overwrites an earlier one.
  std::vector<DriveMapping> drives;
  bool mono = false;
  bool quiet = false;
  std::uint64_t memoryLimit = 0;  // 0: not given
  std::string hostListPath;       // empty: not given
  std::string jsonPath;
  ScanFilters filters;
  CleanUpOptions cleanUp;
};

// Must name exactly the options that ParseOptions is to hand to ParseScanFilter; a name left out
// here ends as an unknown option.
bool IsScanFilter(std::string_view name) {
  return name == "--min-size" || name == "--max-size" || name == "--exclude" ||
         name == "--no-empty";
}

// The FILE of --host-list=FILE and --json=FILE.
bool ParseOutputFile(std::string_view name, bool hasValue, std::string_view value,
                     std::string& path, std::string& message) {
  // Both "--json" and "--json=" are refused. The next argument is not taken as the file name,
  // unlike with --drive.
  if (!hasValue || value.empty()) {
    message = std::string(name) + " needs a file name, as in " + std::string(name) +
              (name == "--json" ? "=dups.json" : "=dups.txt");
    return false;
  }
  path = std::string(value);
  return true;
}

// "X:DIR" of --drive. The directory itself is checked by DosMapDrives.
bool ParseDrive(std::string_view value, Options& options, std::string& message) {
  // The size is tested first, so the two index reads stay in range. "C:" is too short, and "CD:/x"
  // fails because its second character is not the colon.
  if (value.size() < 3 || value[1] != ':' ||
      !((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) {
    message = "--drive needs a drive letter, a colon and a directory, as in --drive=D:/srv/data";
    return false;
  }
  // Clearing bit 0x20 turns 'd' (0x64) into 'D' (0x44). This holds only for letters, which the
  // test above has ensured.
  const char letter = static_cast<char>(value[0] & ~0x20);  // upper case
  if (letter == 'A' || letter == 'B') {
    message = std::string("drive ") + letter + ": cannot be mapped; use C: to Z:";
    return false;
  }
  DriveMapping mapping;
  // Drives are numbered from A as 0, so C is 2 and Z is 25.
  mapping.drive = letter - 'A';
  mapping.hostDir = std::string(value.substr(2));
  // A letter given twice keeps its first position but takes the later directory: with C:/a and
  // then c:/b, only C:/b is left for DosMapDrives to check.
  for (DriveMapping& earlier : options.drives) {
    if (earlier.drive == mapping.drive) {
      earlier = mapping;
      return true;
    }
  }
  options.drives.push_back(mapping);
  return true;
}

// Reads the digits by hand, so that a sign, a blank or a suffix such as the k of "12k" is a
// mistake and not quietly dropped. `options` changes only on success.
bool ParseMemory(std::string_view value, Options& options, std::string& message) {
  std::uint64_t bytes = 0;
  bool ok = !value.empty();
  for (char c : value) {
    // The bound is tested before multiplying: with `bytes` at most 1844674407370955160, bytes * 10
    // + 9 is at most 18446744073709551609 and cannot wrap. A longer number stops here instead of
    // turning into a small limit.
    if (c < '0' || c > '9' || bytes > (UINT64_MAX - 9) / 10) {
      ok = false;
      break;
    }
    bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Zero is refused because a memoryLimit of 0 means that the option was not given.
  if (!ok || bytes == 0) {
    message = "--memory needs a positive number of bytes, as in --memory=50000000 (not \"" +
              std::string(value) + "\")";
    return false;
  }
  options.memoryLimit = bytes;
  return true;
}

// The clean-up options: --trash=DIR, --link=hard|reflink, --keep=RULES,
// --act=delete|link|reflink and --dry-run. The rules themselves are the
// program's to read. False with `message` for a mistake.
bool ParseCleanUp(std::string_view name, bool hasValue, std::string_view value,
                  CleanUpOptions& options, std::string& message) {
  // Handled before the shared check below, which would demand a value from it.
  if (name == "--dry-run") {
    if (hasValue) {
      message = "option --dry-run takes no value";
      return false;
    }
    options.dryRun = true;
    return true;
  }
  if (!hasValue || value.empty()) {
    message = std::string(name) + " needs a value, as in " + std::string(name) +
              (name == "--trash"  ? "=/srv/trash"
               : name == "--keep" ? "=newest"
               : name == "--act"  ? "=delete"
                                  : "=reflink");
    return false;
  }
  if (name == "--trash") {
    // The copy into a string supplies the terminating null that a string_view lacks. Given a null
    // buffer, realpath allocates the result, which is freed below on both outcomes; it returns
    // null for a path that does not exist. The resolved path is absolute, so a later change of the
    // current directory does not alter its meaning.
    char* resolved = realpath(std::string(value).c_str(), nullptr);
    struct stat st;
    const bool directory = resolved != nullptr && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
    // The path is copied before the buffer is freed, and the flag outlives the buffer for the
    // error branch.
    if (directory) options.trashDir = resolved;
    std::free(resolved);
    if (!directory) {
      message = "--trash needs an existing directory (not \"" + std::string(value) + "\")";
      return false;
    }
    return true;
  }
  if (name == "--link") {
    if (value != "hard" && value != "reflink") {
      message = "--link takes hard or reflink (not \"" + std::string(value) + "\")";
      return false;
    }
    // Assigned for either value, so a later --link=hard cancels an earlier --link=reflink.
    options.reflink = value == "reflink";
    return true;
  }
  if (name == "--act") {
    if (value != "delete" && value != "link" && value != "reflink") {
      message = "--act takes delete, link or reflink (not \"" + std::string(value) + "\")";
      return false;
    }
    options.action = std::string(value);
    return true;
  }
  // Only --keep can get here, since the other names have returned above. A second --keep replaces
  // the first.
  options.keepRules = std::string(value);
  return true;
}

// Keep in step with ParseCleanUp: a name added here without a branch there would have its value
// stored as the keep rules.
bool IsCleanUpOption(std::string_view name) {
  return name == "--trash" || name == "--link" || name == "--keep" || name == "--act" ||
         name == "--dry-run";
}

// How ParseOptions ended; PlatformInit turns it into a PlatformStart. `message` is filled in for
// kError alone.
enum class Parsed { kRun, kHelp, kVersion, kError };

// Takes the "--" options out of `args`, in order; the first --help,
// --version or mistake ends the parse.
Parsed ParseOptions(std::vector<std::string>& args, Options& options, std::string& message) {
  // The program's own arguments gather here, and `args` is replaced only after every check has
  // passed. Until then it must stay untouched, because `arg`, `name` and `value` are views into
  // its strings.
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // One dash is not enough, so "-x" is left for the program. A bare "--" counts as an option and
    // is refused as unknown.
    if (arg.substr(0, 2) != "--") {
      rest.push_back(args[i]);
      continue;
    }
    const std::size_t equals = arg.find('=');
    // The split is at the first '=': "--json=a=b" gives the name "--json" and the value "a=b".
    // Without one, `equals` is npos and the name is the whole argument.
    const std::string_view name = arg.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? arg.substr(equals + 1) : std::string_view();

    if (name == "--drive") {
      // The one option whose value may be the next argument. An empty "--drive=" does not reach
      // for that argument; ParseDrive refuses it.
      if (hasValue) {
        if (!ParseDrive(value, options, message)) return Parsed::kError;
      } else if (i + 1 < args.size()) {
        // Advancing `i` consumes the argument whatever it looks like, so "--drive --mono" fails as
        // a bad drive and does not switch on mono.
        if (!ParseDrive(args[++i], options, message)) return Parsed::kError;
      } else {
        message =
            "--drive needs a drive letter, a colon and a directory, as in --drive=D:/srv/data";
        return Parsed::kError;
      }
      continue;
    }
    if (name == "--memory") {
      // No test of hasValue is needed: without '=' the value is empty, and ParseMemory refuses
      // that.
      if (!ParseMemory(value, options, message)) return Parsed::kError;
      continue;
    }
    if (name == "--host-list" || name == "--json") {
      std::string& path = name == "--json" ? options.jsonPath : options.hostListPath;
      if (!ParseOutputFile(name, hasValue, value, path, message)) return Parsed::kError;
      continue;
    }
    if (IsScanFilter(name)) {
      if (!ParseScanFilter(name, hasValue, value, options.filters, message)) return Parsed::kError;
      continue;
    }
    if (IsCleanUpOption(name)) {
      if (!ParseCleanUp(name, hasValue, value, options.cleanUp, message)) return Parsed::kError;
      continue;
    }
    const bool flag =
        name == "--mono" || name == "--quiet" || name == "--help" || name == "--version";
    if (!flag) {
      message = "unknown option " + std::string(name) + " (--help lists the options)";
      return Parsed::kError;
    }
    if (hasValue) {
      message = "option " + std::string(name) + " takes no value";
      return Parsed::kError;
    }
    // Returns ahead of the checks after the loop, so "--act=delete --help" shows the help although
    // --keep is absent.
    if (name == "--help") return Parsed::kHelp;
    if (name == "--version") return Parsed::kVersion;
    (name == "--mono" ? options.mono : options.quiet) = true;
  }
  // Checks between options wait until all are read, because they may come in any order. Equal
  // sizes pass and select files of exactly that size.
  if (options.filters.minSize > options.filters.maxSize) {
    message = "--min-size is larger than --max-size: no file would be scanned";
    return Parsed::kError;
  }
  // The first test is needed because two options not given are both empty, and so equal.
  if (!options.hostListPath.empty() && options.hostListPath == options.jsonPath) {
    message = "--host-list and --json name the same file";
    return Parsed::kError;
  }
  if (!options.cleanUp.action.empty() && options.cleanUp.keepRules.empty()) {
    message = "--act needs --keep: the rules that say which copy of each group stays";
    return Parsed::kError;
  }
  // Since --act has just been shown to have its --keep, a dry run that passes has both.
  if (options.cleanUp.dryRun && options.cleanUp.action.empty()) {
    message = "--dry-run needs --act: it prints what that action would do";
    return Parsed::kError;
  }
  args = std::move(rest);
  return Parsed::kRun;
}

// ---- Signals and exit -------------------------------------------------------

// Async-signal-safe: the restore routine, then one write of a fixed line.
extern "C" void OnTerminateSignal(int sig) {
  // Loaded once, so that the pointer tested is the pointer called.
  void (*restore)() = g_signalRestore.load();
  if (restore != nullptr) restore();
  // Fixed arrays need no formatting or allocation inside a signal handler. Their sizeof counts the
  // terminating null, hence the - 1 in the writes.
  static constexpr char kTerm[] = "vdx: ended by SIGTERM\n";
  static constexpr char kHup[] = "vdx: ended by SIGHUP\n";
  if (sig == SIGHUP) {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kHup, sizeof kHup - 1);
  } else {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kTerm, sizeof kTerm - 1);
  }
  // _exit skips the atexit functions and the flushing of stdio, which are not allowed in a signal
  // handler. The exit routines therefore do not run on these two signals, and whatever must still
  // be undone belongs in the restore routine.
  _exit(1);
}

void InstallSignals() {
  struct sigaction ignore = {};
  // For SIGPIPE this means that writing to a closed pipe fails with EPIPE, where the default would
  // end the process.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ctrl-C, Ctrl-\ and Ctrl-Z arrive as keys in raw mode; should one come as
  // a signal after all (kill, another terminal), it must not end or stop us.
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) sigaction(sig, &ignore, nullptr);

  struct sigaction terminate = {};
  terminate.sa_handler = OnTerminateSignal;
  sigemptyset(&terminate.sa_mask);
  // Each of the two signals is held back while the handler runs for the other, so the restore
  // routine is not entered a second time halfway through.
  sigaddset(&terminate.sa_mask, SIGTERM);
  sigaddset(&terminate.sa_mask, SIGHUP);
  for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &terminate, nullptr);
}

// Latest first; each routine is taken off the list before it runs, so that a
// routine that ends up in ProgramExit again cannot run twice.
void RunExitRoutines() {
  // The list is tested afresh on each turn, so a routine registered by a running routine is run as
  // well.
  while (!g_exitRoutines.empty()) {
    void (*routine)() = g_exitRoutines.back();
    g_exitRoutines.pop_back();
    routine();
  }
}

}  // namespace

// May be called repeatedly in one process, as the tests do. The order matters: a backend first,
// then the reset of what an earlier start left, then the parse, and the new settings only after
// the parse has succeeded.
PlatformStart PlatformInit(std::vector<std::string>& args, std::string& message) {
  if (!HaveBackend()) {
    // Both ends must be terminals: redirecting either input or output gives the headless backend.
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    SetActiveBackend(terminal ? MakeTerminalBackend() : MakeHeadlessBackend());
  }
  InstallSignals();
  // atexit adds an entry on every call, so the flag keeps repeated starts from piling them up.
  // After ProgramExit has emptied the list, the hook finds nothing to do.
  static bool exitHook = false;
  if (!exitHook) {
    // A return from main or a plain exit() runs the exit routines too.
    std::atexit(RunExitRoutines);
    exitHook = true;
  }
  ResetSpeaker();
  g_exitReason.clear();
  g_echoed.clear();
  g_mono = false;
  g_quiet = false;
  g_hostListPath.clear();
  g_jsonPath.clear();
  SetScanFilters(ScanFilters());
  g_cleanUp = CleanUpOptions();

  Options options;
  message.clear();
  switch (ParseOptions(args, options, message)) {
    case Parsed::kHelp:
      return PlatformStart::kHelp;
    case Parsed::kVersion:
      return PlatformStart::kVersion;
    case Parsed::kError:
      return PlatformStart::kError;
    case Parsed::kRun:
      break;
  }
  g_mono = options.mono;
  g_quiet = options.quiet;
  g_hostListPath = options.hostListPath;
  g_jsonPath = options.jsonPath;
  SetScanFilters(std::move(options.filters));
  g_cleanUp = options.cleanUp;
  // Without --memory, the limit already in force is left as it is.
  if (options.memoryLimit != 0) MemSetLimit(options.memoryLimit);
  // Called even with no --drive given, when the list is empty. By now `args` has been reduced and
  // the other options are in force, so a failure here does not undo them.
  if (!DosMapDrives(options.drives, message)) return PlatformStart::kError;
  return PlatformStart::kRun;
}

// Written by hand, so a new option in ParseOptions needs its lines here too.
std::string PlatformHelpText() {
  return "Options of this system:\n"
         "  --drive=X:DIR   make directory DIR drive X: (C to Z); repeat for more drives.\n"
         "                  Without it, C: is the current directory.\n"
         "  --mono          use the colours of a monochrome display\n"
         "  --quiet         keep the speaker silent; without a terminal, write nothing\n"
         "                  unless the run fails, warns or asks a question\n"
         "  --memory=BYTES  limit the memory the program may use\n"
         "  --host-list=FILE\n"
         "                  with every list file, write FILE too: the real path of each\n"
         "                  file listed, one a line, and an empty line after each group\n"
         "  --json=FILE     with every list file, write FILE too: the list as JSON, with\n"
         "                  real paths, sizes, times, devices and inodes\n"
         "  --min-size=BYTES\n"
         "                  scan only files of at least BYTES (a K, M or G after the\n"
         "                  number: times 1024, 1024 K, 1024 M)\n"
         "  --max-size=BYTES\n"
         "                  scan only files of at most BYTES\n"
         "  --exclude=PATTERN\n"
         "                  leave out the directories and files whose path below their\n"
         "                  drive's directory, or an end of it after a '/', matches\n"
         "                  PATTERN (a shell pattern; '*' does not match '/'; a\n"
         "                  leading '/' matches the whole path only); repeatable\n"
         "  --no-empty      leave out empty files\n"
         "  --keep=RULE[,RULE...]\n"
         "                  with /l=, tag all but one file of each group by the rules first,\n"
         "                  newest, oldest, shortest, longest, under:DIR (in order, as\n"
         "                  tie-breakers); ALIAS mode only\n"
         "  --act=delete|link|reflink\n"
         "                  with --keep, delete the tagged files, or replace each by a hard\n"
         "                  link or a copy-on-write (reflink) copy of the one kept\n"
         "  --dry-run       with --act, print what it would do and change nothing\n"
         "  --link=reflink  L (and --act=link) make copy-on-write clones, not hard links\n"
         "  --trash=DIR     deletions move the files into DIR (on the same filesystem)\n"
         "  --help          show this text\n"
         "  --version       show the program's name and version\n";
}

// The HaveBackend test lets this be asked before a backend is chosen; the answer then rests on
// --mono alone.
bool PlatformMonochrome() { return g_mono || (HaveBackend() && ActiveBackend().FewColours()); }

bool PlatformQuiet() { return g_quiet; }

const std::string& PlatformHostListPath() { return g_hostListPath; }

const std::string& PlatformJsonPath() { return g_jsonPath; }

// The reference is to the global itself, so the next PlatformInit changes what a caller holding it
// sees. The two path getters above behave alike.
const CleanUpOptions& PlatformCleanUp() { return g_cleanUp; }

void SetSignalRestore(void (*restore)()) { g_signalRestore.store(restore); }

// A null is dropped here because RunExitRoutines calls each entry without testing it. A routine
// registered twice runs twice.
void AtProgramExit(void (*routine)()) {
  if (routine != nullptr) g_exitRoutines.push_back(routine);
}

void ErrorLine(std::string_view text) {
  std::string line = "vdx: ";
  // Control characters and bytes beyond ASCII (of an argument or a host
  // path, say) are written as escapes such as \xE9: the line stays one line
  // of plain ASCII, never moves or recolours the terminal, and a name in
  // another encoding reads the same in any log.
  for (const char ch : text) {
    // Where char is signed, the byte 0xE9 would be negative, and the shift below would index
    // outside the digit table.
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 0x20 && code < 0x7F) {
      line += ch;
    } else {
      line += "\\x";
      // The high half comes first: 0xE9 gives 14 and then 9, written as \xE9, and a line feed
      // becomes \x0A.
      line += "0123456789ABCDEF"[code >> 4];
      line += "0123456789ABCDEF"[code & 0xF];
    }
  }
  line += '\n';
  ActiveBackend().WriteStderr(line);
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  // hardware_concurrency may return 0 when the number is unknown; the maximum keeps the promise of
  // at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

bool ScreenOnTerminal() { return ActiveBackend().ShowsScreen(); }

// Unlike ScreenOnTerminal, which needs an active backend, this may be asked at any time.
bool ScreenUnseen() { return HaveBackend() && !ActiveBackend().ShowsScreen(); }

namespace {

// A screen text for standard error, once a run; false when it is blank,
// written before, or a terminal shows it.
bool FirstEcho(std::string_view& text) {
  // `text` is taken by reference and trimmed in place, so the callers print it, and the set stores
  // it, without leading blanks. Two texts that differ only in their indentation count as one.
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || ActiveBackend().ShowsScreen()) return false;
  text.remove_prefix(start);
  // The transparent std::less<> of the set lets this lookup use the view without building a
  // string.
  if (g_echoed.find(text) != g_echoed.end()) return false;
  g_echoed.emplace(text);
  return true;
}

}  // namespace

void EchoScreenText(std::string_view text) {
  if (FirstEcho(text)) ErrorLine(text);
}

void EchoStageText(std::string_view text) {
  if (FirstEcho(text) && !g_quiet) ErrorLine(text);
}

// g_quiet is tested first, so without --quiet no backend is needed.
bool QuietRun() { return g_quiet && !ActiveBackend().ShowsScreen(); }

void SetExitReason(std::string_view text) { g_exitReason = text; }

void SetStdoutFinisher(void (*finish)()) { g_stdoutFinisher = finish; }

// The exit routines come first, so that they can still set or replace the exit reason, and the
// finisher of standard output follows them. With status 0 a reason is dropped unwritten.
void ProgramExit(int status) {
  RunExitRoutines();
  if (g_stdoutFinisher != nullptr) g_stdoutFinisher();
  if (status != 0 && !g_exitReason.empty()) {
    // Closed before the reason is written, so that the line lands on the restored terminal and not
    // on the screen being taken down.
    ActiveBackend().CloseScreen();
    ErrorLine(g_exitReason);
    const std::string problem = ActiveBackend().ScreenProblem();
    if (!problem.empty()) ErrorLine(problem);
  }
  g_exitReason.clear();
  ActiveBackend().Exit(status);
  std::abort();  // Exit does not return
}

}  // namespace vdx
