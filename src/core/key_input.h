// Keystrokes as the program sees them, and the key script: synthetic
// keystrokes queued by the option parser that the command loop and the
// dialogs take before anything typed.
#ifndef VDX_CORE_KEY_INPUT_H_
#define VDX_CORE_KEY_INPUT_H_

#include <cstdint>

namespace vdx {

// A KeyCode is the ASCII code of a key, or its scan code shifted left by 8
// for keys without one; 0 is Ctrl-Break.
using KeyCode = std::uint16_t;
// A RawKey is the ASCII code, or 0xFF00 plus the scan code.
using RawKey = std::uint16_t;

inline constexpr KeyCode kKeyBackspace = 0x0008;
inline constexpr KeyCode kKeyTab = 0x0009;
inline constexpr KeyCode kKeyEnter = 0x000D;
inline constexpr KeyCode kKeyEsc = 0x001B;
inline constexpr KeyCode kKeyF1 = 0x3B00;
inline constexpr KeyCode kKeyF2 = 0x3C00;
inline constexpr KeyCode kKeyF3 = 0x3D00;
inline constexpr KeyCode kKeyF4 = 0x3E00;
inline constexpr KeyCode kKeyF5 = 0x3F00;
inline constexpr KeyCode kKeyF6 = 0x4000;
inline constexpr KeyCode kKeyF7 = 0x4100;
inline constexpr KeyCode kKeyF8 = 0x4200;
inline constexpr KeyCode kKeyF9 = 0x4300;
inline constexpr KeyCode kKeyF10 = 0x4400;
inline constexpr KeyCode kKeyHome = 0x4700;
inline constexpr KeyCode kKeyUp = 0x4800;
inline constexpr KeyCode kKeyPgUp = 0x4900;
inline constexpr KeyCode kKeyEnd = 0x4F00;
inline constexpr KeyCode kKeyDown = 0x5000;
inline constexpr KeyCode kKeyPgDn = 0x5100;

inline constexpr int kScriptCapacity = 512;

struct KeyScriptRecord {
  KeyCode ScriptKeys[kScriptCapacity] = {};
  std::int16_t ScriptCount = 0;      // pushed since the queue was last emptied
  std::int16_t ScriptReadIndex = 0;  // next one to take
};
extern KeyScriptRecord KeyScript;

// KeyCode of a BIOS key word.
KeyCode KeyCodeFromBios(std::uint16_t word);
// RawKey of a BIOS key word.
RawKey RawKeyFromBios(std::uint16_t word);

// Queues a KeyCode; dropped silently when 512 are queued since the last
// emptying.
void PushKey(KeyCode key);
// Takes the next queued KeyCode; empties the queue after the last one. Only
// called when the queue is not empty.
KeyCode PopKey();
void ClearKeyScript();

// When the program last took a key (ReadKey, ReadRawKey), on the BIOS clock.
struct KeyTimingRecord {
  std::uint64_t KeyTakenAt = 0;  // milliseconds
};
extern KeyTimingRecord KeyTiming;

// Work that runs this long after the key that started it makes keys typed
// meanwhile stale: they were typed at a screen that has since changed.
inline constexpr std::uint64_t kLongWorkMs = 100;

// The next KeyCode: from the key script when it holds any, else from the
// keyboard (waiting for a keystroke).
KeyCode ReadKey();
// True when a keystroke waits in the keyboard; takes nothing and ignores the
// key script.
bool KeyWaiting();
// The next keystroke from the keyboard as a RawKey; never takes from the key
// script.
RawKey ReadRawKey();

// Drops the keystrokes waiting in the keyboard when more than kLongWorkMs
// have passed since the program last took a key: they arrived while a long
// command ran (a scan, a batch deletion, a report). Keys that arrive while
// the program is idle, or during a short command, however many at once (a
// paste, key repeat, a slow link), are kept for the reads that follow, in
// order. The key script is never touched.
void DropTypeAheadAfterLongWork();

}  // namespace vdx

#endif  // VDX_CORE_KEY_INPUT_H_
