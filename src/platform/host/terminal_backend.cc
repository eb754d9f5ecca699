// The terminal backend: ncursesw draws the 80 x 25 video memory at the
// terminal's top-left corner and decodes the keyboard into BIOS key words.
//
// Drawing compares the video memory with a copy of what was drawn last and
// hands only the changed cells to curses. On a taller terminal, the row under
// the screen shows the host path row. Key input is read ahead into a
// one-key buffer, so that KeyWaiting can tell a whole key is waiting without
// taking it.
//
// Before the window kit takes the screen (and after it gives it back) there
// is no curses screen: keys are then read straight from the terminal, one
// byte at a time, for the questions the program asks on standard output.
#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/code_page.h"
#include "platform/host/display.h"
#include "platform/host/key_map.h"
#include "platform/host/process.h"
#include "platform/host/process_internal.h"

// Last: term.h defines a macro for every terminfo capability name.
#include <term.h>

namespace vdx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kEscWord = 0x011B;
constexpr auto kLookInterval = std::chrono::milliseconds(10);
constexpr auto kDrawInterval = std::chrono::milliseconds(50);
constexpr int kEscDelayMs = 25;
constexpr char kEnlargeRequest[] = "Please enlarge this terminal to 80 x 25";

// ---- Terminal state for the exit paths -----------------------------------
// SIGTERM, SIGHUP and atexit may arrive at any moment; what they need is kept
// here, outside the backend object, as plain values.

struct termios g_savedTermios;
volatile sig_atomic_t g_termiosChanged = 0;  // the terminal is not as found
volatile sig_atomic_t g_screenOpen = 0;      // curses has the screen
bool g_exitHookInstalled = false;

// Async-signal-safe: only tcsetattr and write.
void RestoreTerminalFromSignal() {
  if (g_termiosChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  if (g_screenOpen) {
    static const char kReset[] = "\x1b[?1049l\x1b[0m\x1b[?25h";
    ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    (void)ignored;
  }
}

// A return from main or a plain exit() while curses has the screen.
void EndScreenAtExit() {
  if (!g_screenOpen) return;
  endwin();
  g_screenOpen = 0;
  g_termiosChanged = 0;
}

// ---- Colours ----------------------------------------------------------------

enum class ColourMode {
  kSixteen,    // 16 colours: bright foregrounds are colours 8-15
  kEightBold,  // 8 colours: bright foregrounds are drawn bold
  kMono,       // fewer: attributes only (reverse, bold, underline)
};

// One pair for each of the 16 x 8 (or 8 x 8) foreground and background
// combinations, numbered from 1: pair 0 is the terminal's own default
// colours, which need not be grey on black.
ColourMode ChooseColourMode(int colours, int pairs) {
  if (colours >= 16 && pairs >= 16 * 8 + 1) return ColourMode::kSixteen;
  if (colours >= 8 && pairs >= 8 * 8) return ColourMode::kEightBold;
  return ColourMode::kMono;
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What terminfo says of the terminal in $TERM, before curses is started.
ColourMode ProbeColourMode() {
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return ColourMode::kMono;
  const ColourMode mode = ChooseColourMode(tigetnum("colors"), tigetnum("pairs"));
  del_curterm(cur_term);
  set_curterm(before);
  return mode;
}

// Why the terminal in $TERM cannot show the screen, or empty when it can. A
// screen drawn cell by cell needs cursor addressing (terminfo's "cup"):
// without it (TERM=dumb, a printing terminal) curses would still start and
// write the rows one after the other, a garbled screen.
std::string ProbeTerminalProblem() {
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  const std::string fix = "; set TERM to the type of this terminal (such as xterm-256color)";
  if (name.empty()) return "TERM is not set" + fix;
  int error = 0;
  TERMINAL* before = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (error == 1) return "the terminal \"" + name + "\" (TERM) is a printing terminal" + fix;
    return "the terminal type \"" + name + "\" (TERM) is not known here" + fix;
  }
  const char* cup = tigetstr("cup");
  const bool addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(before);
  if (!addressing) return "the terminal \"" + name + "\" (TERM) cannot place the cursor" + fix;
  return {};
}

// Character handling for the glyphs: the environment's locale when it is
// UTF-8, else C.UTF-8 (CI and services often run under POSIX).
void UseUtf8Characters() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

int KeyCodeNamed(const char* capability) {
  const char* sequence = tigetstr(capability);
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return 0;
  const int code = key_defined(sequence);
  return code > 0 ? code : 0;
}

// ---- The backend ------------------------------------------------------------

class TerminalBackend final : public Backend {
 public:
  // From the start: a question on standard output also changes the terminal
  // modes while it waits for its answer.
  TerminalBackend() { SetSignalRestore(RestoreTerminalFromSignal); }
  ~TerminalBackend() override {
    if (open_) CloseScreen();
    if (screen_ != nullptr) delscreen(screen_);
  }

  bool OpenScreen() override;
  std::string ScreenProblem() override { return screenProblem_; }
  void CloseScreen() override;
  void Present(bool force) override;
  void PresentIfDue() override {
    if (open_ && Clock::now() - lastDraw_ >= kDrawInterval) Present(false);
  }

  void SetCursor(bool visible, int row, int col) override {
    cursorVisible_ = visible;
    cursorRow_ = row;
    cursorCol_ = col;
    cursorChanged_ = true;
  }

  std::uint16_t ReadKey() override;
  bool KeyWaiting() override;
  void DropWaitingKeys() override;

  void WriteStdout(std::string_view text) override { WriteAll(STDOUT_FILENO, text); }
  void WriteStderr(std::string_view text) override { WriteAll(STDERR_FILENO, text); }
  bool StdoutIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }
  bool ShowsScreen() override { return true; }

  void Bell() override {
    if (open_) {
      beep();
    } else {
      WriteAll(STDOUT_FILENO, "\a");
    }
  }

  bool FewColours() override {
    if (!colourModeKnown_) {
      colourMode_ = ProbeColourMode();
      colourModeKnown_ = true;
    }
    return colourMode_ == ColourMode::kMono;
  }

  void TickVectorChanged(TickHandlerFn handler) override { RunRealTicks(handler); }

  [[noreturn]] void Exit(int status) override {
    if (open_) CloseScreen();
    std::fflush(nullptr);
    std::exit(status);
  }

 private:
  struct Input {
    bool any = false;                   // something was read
    std::optional<std::uint16_t> word;  // what it means; empty: ignored
  };

  void StartColours();
  void CellStyle(std::uint8_t attribute, attr_t& attrs, short& pair) const;
  void DrawCell(int row, int col, std::uint8_t ch, std::uint8_t attribute);
  void PlaceCursor();
  bool DrawHostRows();
  Input NextInput(bool wait);
  Input AfterEsc();
  std::uint16_t ReadKeyWithoutScreen();
  bool KeyWaitingWithoutScreen();

  SCREEN* screen_ = nullptr;
  bool open_ = false;
  std::string screenProblem_;
  bool colourModeKnown_ = false;
  // The program draws for a monochrome display (--mono, or too few colours).
  bool monochrome_ = false;
  ColourMode colourMode_ = ColourMode::kMono;
  ExtendedKeyCodes extendedKeys_;

  std::array<std::uint8_t, kVideoBytes> drawn_{};  // the cells as last drawn
  bool drawnValid_ = false;                        // false: everything is drawn anew
  bool tooSmall_ = false;                          // the enlarge request is showing
  std::vector<HostRowLine> hostRows_;              // the rows under the screen as drawn
  Clock::time_point lastDraw_;

  bool cursorVisible_ = false;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorChanged_ = true;

  std::optional<std::uint16_t> ahead_;  // a key read by KeyWaiting
  bool looked_ = false;
  Clock::time_point lastLook_;
};

bool TerminalBackend::OpenScreen() {
  if (open_) return true;
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) return false;
  if (screen_ == nullptr) {
    screenProblem_ = ProbeTerminalProblem();
    if (!screenProblem_.empty()) return false;
    UseUtf8Characters();
    use_extended_names(TRUE);  // so that kLFT5 and the like become keys
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
  } else {
    set_term(screen_);
    reset_prog_mode();
  }
  g_termiosChanged = 1;
  g_screenOpen = 1;
  if (!g_exitHookInstalled) {
    std::atexit(EndScreenAtExit);
    g_exitHookInstalled = true;
  }

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  curs_set(0);
  StartColours();
  monochrome_ = PlatformMonochrome();

  extendedKeys_.ctrlLeft = KeyCodeNamed("kLFT5");
  extendedKeys_.ctrlRight = KeyCodeNamed("kRIT5");
  extendedKeys_.ctrlPageDown = KeyCodeNamed("kNXT5");
  extendedKeys_.ctrlHome = KeyCodeNamed("kHOM5");
  extendedKeys_.ctrlPageUp = KeyCodeNamed("kPRV5");
  extendedKeys_.ctrlEnd = KeyCodeNamed("kEND5");

  open_ = true;
  drawnValid_ = false;
  cursorChanged_ = true;
  ahead_.reset();
  return true;
}

void TerminalBackend::StartColours() {
  colourMode_ = ColourMode::kMono;
  if (has_colors() && start_color() == OK) {
    colourMode_ = ChooseColourMode(COLORS, COLOR_PAIRS);
    // Pair 0 then stands for the terminal's own colours rather than grey on
    // black: the host path row and whatever lies outside the screen use it.
    use_default_colors();
  }
  colourModeKnown_ = true;
  if (colourMode_ == ColourMode::kMono) return;
  const int foregrounds = colourMode_ == ColourMode::kSixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      const short pair = static_cast<short>(bg * foregrounds + fg + 1);
      // A terminal of 8 colours may have only 64 pairs, one short: its last
      // combination (grey on grey) is drawn in the default pair.
      if (pair >= COLOR_PAIRS) continue;
      const short cursesFg = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, cursesFg, kCursesColour[bg]);
    }
  }
}

// Monochrome: as a monochrome adapter shows an attribute byte, in the
// terminal's own colours. Foreground 0 shows nothing on background 0 and is
// reverse video on background 7; foreground 1 is underlined; every other
// combination is plain text. Bit 3 is bright (bold), bit 7 blink.
bool MonochromeHidden(std::uint8_t attribute) { return (attribute & 0x77) == 0x00; }

attr_t MonochromeAttrs(std::uint8_t attribute) {
  attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  if (MonochromeHidden(attribute)) return attrs;
  if ((attribute & 0x77) == 0x70) attrs |= A_REVERSE;
  if ((attribute & 0x07) == 0x01) attrs |= A_UNDERLINE;
  if (attribute & 0x08) attrs |= A_BOLD;
  return attrs;
}

void TerminalBackend::CellStyle(std::uint8_t attribute, attr_t& attrs, short& pair) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (monochrome_) {
    attrs = MonochromeAttrs(attribute);
    return;
  }
  switch (colourMode_) {
    case ColourMode::kSixteen:
      pair = static_cast<short>(bg * 16 + fg + 1);
      break;
    case ColourMode::kEightBold: {
      const int number = bg * 8 + (fg & 7) + 1;
      pair = number < COLOR_PAIRS ? static_cast<short>(number) : 0;
      if (fg & 8) attrs |= A_BOLD;
      break;
    }
    case ColourMode::kMono:
      // Without colours the adapter is a monochrome one: handled above.
      break;
  }
}

void TerminalBackend::DrawCell(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
  attr_t attrs;
  short pair;
  CellStyle(attribute, attrs, pair);
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
  if (monochrome_ && MonochromeHidden(attribute)) text[0] = L' ';
  // A cell is one column: anything else would shift the rest of the row.
  if (text[0] == L'\0') text[0] = L' ';
  if (wcwidth(text[0]) != 1) text[0] = L'?';
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  // Without moving the cursor, so that the bottom-right cell can be written
  // on a terminal of exactly 80 x 25.
  mvwadd_wchnstr(stdscr, row, col, &cell, 1);
}

void TerminalBackend::PlaceCursor() {
  const bool show = cursorVisible_ && !tooSmall_ && cursorRow_ >= 0 && cursorRow_ < kScreenRows &&
                    cursorCol_ >= 0 && cursorCol_ < kScreenCols;
  curs_set(show ? 1 : 0);
  if (show) wmove(stdscr, cursorRow_, cursorCol_);
  cursorChanged_ = false;
}

// The rows under the screen, when there are any, in the terminal's own
// colours. True when any was drawn anew.
bool TerminalBackend::DrawHostRows() {
  if (LINES <= kScreenRows) return false;
  std::vector<HostRowLine> layout = LayOutHostRows(LINES - kScreenRows, COLS);
  bool changed = false;
  hostRows_.resize(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    HostRowLine& line = layout[i];
    if (line.text == hostRows_[i].text && line.highlighted == hostRows_[i].highlighted) continue;
    const int row = kScreenRows + static_cast<int>(i);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    wmove(stdscr, row, 0);
    wclrtoeol(stdscr);
    if (line.highlighted) {
      // The whole row in reverse video, but for the terminal's last column,
      // where the cursor could not move on.
      wattr_set(stdscr, A_REVERSE, 0, nullptr);
      waddnstr(stdscr, line.text.data(), static_cast<int>(line.text.size()));
      if (getcury(stdscr) == row) {
        for (int col = getcurx(stdscr); col < COLS - 1; ++col) waddch(stdscr, ' ');
      }
      wattr_set(stdscr, A_NORMAL, 0, nullptr);
    } else {
      // At the terminal's bottom-right cell the cursor cannot move on, which
      // curses reports as an error after writing the character.
      waddnstr(stdscr, line.text.data(), static_cast<int>(line.text.size()));
    }
    hostRows_[i] = std::move(line);
    changed = true;
  }
  return changed;
}

void TerminalBackend::Present(bool force) {
  if (!open_) return;
  VideoFlush();
  TakeVideoDirty();  // the copy of what was drawn answers that question
  if (LINES < kScreenRows || COLS < kScreenCols) {
    if (!tooSmall_ || force) {
      werase(stdscr);
      mvwaddnstr(stdscr, 0, 0, kEnlargeRequest, COLS);
      tooSmall_ = true;
      drawnValid_ = false;
      PlaceCursor();
      wnoutrefresh(stdscr);
      doupdate();
      lastDraw_ = Clock::now();
    }
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    drawnValid_ = false;
  }
  bool changed = false;
  if (!drawnValid_) {
    werase(stdscr);
    hostRows_.clear();
  }
  const std::uint8_t* video = VideoMemory();
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const int at = (row * kScreenCols + col) * 2;
      if (drawnValid_ && video[at] == drawn_[at] && video[at + 1] == drawn_[at + 1]) continue;
      DrawCell(row, col, video[at], video[at + 1]);
      drawn_[at] = video[at];
      drawn_[at + 1] = video[at + 1];
      changed = true;
    }
  }
  drawnValid_ = true;
  if (DrawHostRows()) changed = true;
  if (!changed && !cursorChanged_ && !force) return;
  PlaceCursor();
  wnoutrefresh(stdscr);
  doupdate();
  lastDraw_ = Clock::now();
}

void TerminalBackend::CloseScreen() {
  if (!open_) return;
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  curs_set(1);
  endwin();
  std::fflush(stdout);
  open_ = false;
  g_screenOpen = 0;
  g_termiosChanged = 0;
  ahead_.reset();
}

// One decoded input from curses; with `wait`, blocks until there is one.
TerminalBackend::Input TerminalBackend::NextInput(bool wait) {
  wtimeout(stdscr, wait ? -1 : 0);
  wint_t ch = 0;
  const int kind = wget_wch(stdscr, &ch);
  if (kind == ERR) return {};
  if (kind == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) {
      // Everything is drawn anew at the new size (or the enlarge request).
      clearok(curscr, TRUE);
      drawnValid_ = false;
      Present(true);
      return {true, std::nullopt};
    }
    return {true, KeyWordFromKeyCode(static_cast<int>(ch), extendedKeys_)};
  }
  if (ch == 0x1B) return AfterEsc();
  return {true, KeyWordFromCharacter(static_cast<char32_t>(ch))};
}

// An Esc that curses did not decode: the Esc key alone, Alt with a key (Esc
// and the key at once), or the sequence of a key that the terminal's
// description lacks, read whole so that its Esc is never taken for the key.
TerminalBackend::Input TerminalBackend::AfterEsc() {
  std::string bytes;
  for (;;) {
    wtimeout(stdscr, kEscDelayMs);
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == ERR) break;  // nothing more within the delay
    if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
      break;
    }
    if (bytes.empty() && next != '[' && next != 'O') {
      if (std::optional<std::uint16_t> alt = AltKeyWord(static_cast<char32_t>(next))) {
        return {true, alt};
      }
      unget_wch(static_cast<wchar_t>(next));
      return {true, kEscWord};
    }
    if (next >= 0x80) {
      unget_wch(static_cast<wchar_t>(next));
      return {true, std::nullopt};  // a sequence cut short: ignored
    }
    bytes += static_cast<char>(next);
    const EscapeSequence sequence = DecodeEscapeSequence(bytes);
    if (sequence.kind == EscapeSequence::kComplete) {
      // A byte that belongs to no sequence ended it: it is a key of its own.
      if (sequence.length < bytes.size()) unget_wch(static_cast<wchar_t>(bytes.back()));
      return {true, sequence.word};
    }
    if (bytes.size() > 32) return {true, std::nullopt};
  }
  if (bytes.empty()) return {true, kEscWord};
  return {true, std::nullopt};  // a sequence cut short: ignored
}

std::uint16_t TerminalBackend::ReadKey() {
  if (ahead_) {
    const std::uint16_t word = *ahead_;
    ahead_.reset();
    return word;
  }
  if (!open_) return ReadKeyWithoutScreen();
  Present(true);
  for (;;) {
    Input input = NextInput(true);
    if (input.word) return *input.word;
  }
}

bool TerminalBackend::KeyWaiting() {
  if (ahead_) return true;
  const Clock::time_point now = Clock::now();
  if (looked_ && now - lastLook_ < kLookInterval) return false;
  looked_ = true;
  lastLook_ = now;
  if (!open_) return KeyWaitingWithoutScreen();
  if (now - lastDraw_ >= kDrawInterval) Present(false);
  for (;;) {
    Input input = NextInput(false);
    if (!input.any) return false;
    if (input.word) {
      ahead_ = input.word;
      return true;
    }
  }
}

void TerminalBackend::DropWaitingKeys() {
  ahead_.reset();
  looked_ = false;
  if (!open_) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    return;
  }
  while (NextInput(false).any) {
  }
}

// ---- Keys without the screen ------------------------------------------------
// The terminal is in its usual line mode then: a waiting key shows only once
// its line is complete, and a read switches to byte-at-a-time input for as
// long as it waits. Escape sequences (cursor and function keys) mean nothing
// to a question on standard output and are skipped whole.

bool TerminalBackend::KeyWaitingWithoutScreen() {
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;
}

std::uint16_t TerminalBackend::ReadKeyWithoutScreen() {
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) return kEscWord;
  struct termios byteMode = g_savedTermios;
  byteMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  byteMode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  byteMode.c_cc[VMIN] = 1;
  byteMode.c_cc[VTIME] = 0;
  g_termiosChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &byteMode);

  auto readByte = [](int timeoutMs) -> int {
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
      const int ready = poll(&in, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return -2;  // nothing within the time
      std::uint8_t byte = 0;
      const ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return -1;  // end of input
    }
  };

  std::uint16_t word = kEscWord;
  for (;;) {
    const int byte = readByte(-1);
    if (byte < 0) break;
    if (byte == 0x1B) {
      const int next = readByte(kEscDelayMs);
      if (next == -2 || next == -1) break;  // a lone Esc
      // CSI and SS3 sequences end with a byte from 0x40 to 0x7E.
      if (next == '[' || next == 'O') {
        int last = next;
        do {
          last = readByte(kEscDelayMs);
        } while (last >= 0 && !(last >= 0x40 && last <= 0x7E && last != '['));
      }
      continue;
    }
    if (byte >= 0x80) continue;  // part of a character beyond ASCII
    word = KeyWordFromByte(static_cast<std::uint8_t>(byte));
    break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  g_termiosChanged = 0;
  return word;
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace vdx
