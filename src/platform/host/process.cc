// Process services: the platform's own command-line options, the choice of
// backend, signals, exit routines and the one way out.
#include "platform/host/process.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/dos/drives.h"
#include "platform/host/backend.h"
#include "platform/host/memory.h"
#include "platform/host/process_internal.h"
#include "platform/screen/video_internal.h"

namespace vdx {
namespace {

bool g_mono = false;
bool g_quiet = false;
std::string g_hostListPath;
std::string g_jsonPath;
std::vector<void (*)()> g_exitRoutines;
std::atomic<void (*)()> g_signalRestore{nullptr};
std::string g_exitReason;

// ---- Options ----------------------------------------------------------------

struct Options {
  std::vector<DriveMapping> drives;
  bool mono = false;
  bool quiet = false;
  std::uint64_t memoryLimit = 0;  // 0: not given
  std::string hostListPath;       // empty: not given
  std::string jsonPath;
};

// The FILE of --host-list=FILE and --json=FILE.
bool ParseOutputFile(std::string_view name, bool hasValue, std::string_view value,
                     std::string& path, std::string& message) {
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
  if (value.size() < 3 || value[1] != ':' ||
      !((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'))) {
    message = "--drive needs a drive letter, a colon and a directory, as in --drive=D:/srv/data";
    return false;
  }
  const char letter = static_cast<char>(value[0] & ~0x20);  // upper case
  if (letter == 'A' || letter == 'B') {
    message = std::string("drive ") + letter + ": cannot be mapped; use C: to Z:";
    return false;
  }
  DriveMapping mapping;
  mapping.drive = letter - 'A';
  mapping.hostDir = std::string(value.substr(2));
  for (DriveMapping& earlier : options.drives) {
    if (earlier.drive == mapping.drive) {
      earlier = mapping;
      return true;
    }
  }
  options.drives.push_back(mapping);
  return true;
}

bool ParseMemory(std::string_view value, Options& options, std::string& message) {
  std::uint64_t bytes = 0;
  bool ok = !value.empty();
  for (char c : value) {
    if (c < '0' || c > '9' || bytes > (UINT64_MAX - 9) / 10) {
      ok = false;
      break;
    }
    bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!ok || bytes == 0) {
    message = "--memory needs a positive number of bytes, as in --memory=50000000 (not \"" +
              std::string(value) + "\")";
    return false;
  }
  options.memoryLimit = bytes;
  return true;
}

enum class Parsed { kRun, kHelp, kVersion, kError };

// Takes the "--" options out of `args`, in order; the first --help,
// --version or mistake ends the parse.
Parsed ParseOptions(std::vector<std::string>& args, Options& options, std::string& message) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.substr(0, 2) != "--") {
      rest.push_back(args[i]);
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? arg.substr(equals + 1) : std::string_view();

    if (name == "--drive") {
      if (hasValue) {
        if (!ParseDrive(value, options, message)) return Parsed::kError;
      } else if (i + 1 < args.size()) {
        if (!ParseDrive(args[++i], options, message)) return Parsed::kError;
      } else {
        message =
            "--drive needs a drive letter, a colon and a directory, as in --drive=D:/srv/data";
        return Parsed::kError;
      }
      continue;
    }
    if (name == "--memory") {
      if (!ParseMemory(value, options, message)) return Parsed::kError;
      continue;
    }
    if (name == "--host-list" || name == "--json") {
      std::string& path = name == "--json" ? options.jsonPath : options.hostListPath;
      if (!ParseOutputFile(name, hasValue, value, path, message)) return Parsed::kError;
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
    if (name == "--help") return Parsed::kHelp;
    if (name == "--version") return Parsed::kVersion;
    (name == "--mono" ? options.mono : options.quiet) = true;
  }
  if (!options.hostListPath.empty() && options.hostListPath == options.jsonPath) {
    message = "--host-list and --json name the same file";
    return Parsed::kError;
  }
  args = std::move(rest);
  return Parsed::kRun;
}

// ---- Signals and exit -------------------------------------------------------

// Async-signal-safe: the restore routine, then one write of a fixed line.
extern "C" void OnTerminateSignal(int sig) {
  void (*restore)() = g_signalRestore.load();
  if (restore != nullptr) restore();
  static constexpr char kTerm[] = "vdx: ended by SIGTERM\n";
  static constexpr char kHup[] = "vdx: ended by SIGHUP\n";
  if (sig == SIGHUP) {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kHup, sizeof kHup - 1);
  } else {
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kTerm, sizeof kTerm - 1);
  }
  _exit(1);
}

void InstallSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ctrl-C, Ctrl-\ and Ctrl-Z arrive as keys in raw mode; should one come as
  // a signal after all (kill, another terminal), it must not end or stop us.
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE}) sigaction(sig, &ignore, nullptr);

  struct sigaction terminate = {};
  terminate.sa_handler = OnTerminateSignal;
  sigemptyset(&terminate.sa_mask);
  sigaddset(&terminate.sa_mask, SIGTERM);
  sigaddset(&terminate.sa_mask, SIGHUP);
  for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &terminate, nullptr);
}

// Latest first; each routine is taken off the list before it runs, so that a
// routine that ends up in ProgramExit again cannot run twice.
void RunExitRoutines() {
  while (!g_exitRoutines.empty()) {
    void (*routine)() = g_exitRoutines.back();
    g_exitRoutines.pop_back();
    routine();
  }
}

}  // namespace

PlatformStart PlatformInit(std::vector<std::string>& args, std::string& message) {
  if (!HaveBackend()) {
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    SetActiveBackend(terminal ? MakeTerminalBackend() : MakeHeadlessBackend());
  }
  InstallSignals();
  static bool exitHook = false;
  if (!exitHook) {
    // A return from main or a plain exit() runs the exit routines too.
    std::atexit(RunExitRoutines);
    exitHook = true;
  }
  ResetSpeaker();
  g_exitReason.clear();
  g_mono = false;
  g_quiet = false;
  g_hostListPath.clear();
  g_jsonPath.clear();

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
  if (options.memoryLimit != 0) MemSetLimit(options.memoryLimit);
  if (!DosMapDrives(options.drives, message)) return PlatformStart::kError;
  return PlatformStart::kRun;
}

std::string PlatformHelpText() {
  return "Options of this system:\n"
         "  --drive=X:DIR   make directory DIR drive X: (C to Z); repeat for more drives.\n"
         "                  Without it, C: is the current directory.\n"
         "  --mono          use the colours of a monochrome display\n"
         "  --quiet         keep the speaker silent\n"
         "  --memory=BYTES  limit the memory the program may use\n"
         "  --host-list=FILE\n"
         "                  with every list file, write FILE too: the real path of each\n"
         "                  file listed, one a line, and an empty line after each group\n"
         "  --json=FILE     with every list file, write FILE too: the list as JSON, with\n"
         "                  real paths, sizes, times, devices and inodes\n"
         "  --help          show this text\n"
         "  --version       show the program's name and version\n";
}

bool PlatformMonochrome() { return g_mono || (HaveBackend() && ActiveBackend().FewColours()); }

bool PlatformQuiet() { return g_quiet; }

const std::string& PlatformHostListPath() { return g_hostListPath; }

const std::string& PlatformJsonPath() { return g_jsonPath; }

void SetSignalRestore(void (*restore)()) { g_signalRestore.store(restore); }

void AtProgramExit(void (*routine)()) {
  if (routine != nullptr) g_exitRoutines.push_back(routine);
}

void ErrorLine(std::string_view text) {
  std::string line = "vdx: ";
  // Control characters (of an argument, say) are written as escapes, so that
  // the line stays one line and never moves or recolours the terminal.
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 0x20 && code != 0x7F) {
      line += ch;
    } else if (ch == '\r') {
      line += "\\r";
    } else if (ch == '\n') {
      line += "\\n";
    } else if (ch == '\t') {
      line += "\\t";
    } else {
      line += "\\x";
      line += "0123456789abcdef"[code >> 4];
      line += "0123456789abcdef"[code & 0xF];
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
  return std::max(1u, std::thread::hardware_concurrency());
}

void RunThreadAtLowestPriority() {
  sched_param param{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) return;
  // Where the idle class is refused: the weakest share the time-sharing
  // class gives, for this thread alone.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

bool ScreenOnTerminal() { return ActiveBackend().ShowsScreen(); }

void EchoScreenText(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || ActiveBackend().ShowsScreen()) return;
  ErrorLine(text.substr(start));
}

void SetExitReason(std::string_view text) { g_exitReason = text; }

void ProgramExit(int status) {
  RunExitRoutines();
  ConsoleFinishOutput();
  if (status != 0 && !g_exitReason.empty()) {
    ActiveBackend().CloseScreen();
    ErrorLine(g_exitReason);
  }
  g_exitReason.clear();
  ActiveBackend().Exit(status);
  std::abort();  // Exit does not return
}

}  // namespace vdx
