/*
 * Turns BIOS key words into key codes and serves ReadKey from the script queue before the
 * keyboard. Both reads stamp KeyTiming, from which DropTypeAheadAfterLongWork measures, so a
 * scripted key restarts that time too.
 */
#include "core/key_input.h"

#include "platform/platform.h"

namespace vdx {

KeyScriptRecord KeyScript;
KeyTimingRecord KeyTiming;

KeyCode KeyCodeFromBios(std::uint16_t word) {
  const std::uint16_t ascii = word & 0xFF;
  return ascii != 0 ? ascii : static_cast<KeyCode>(word & 0xFF00);
}

RawKey RawKeyFromBios(std::uint16_t word) {
  const std::uint16_t ascii = word & 0xFF;
  return ascii != 0 ? ascii : static_cast<RawKey>(0xFF00 | (word >> 8));
}

// ScriptCount counts pushes, not keys left, so taking keys makes no room until PopKey takes the
// last one and resets both indexes.
void PushKey(KeyCode key) {
  if (KeyScript.ScriptCount < kScriptCapacity) {
    KeyScript.ScriptKeys[KeyScript.ScriptCount] = key;
    ++KeyScript.ScriptCount;
  }
}

KeyCode PopKey() {
  const KeyCode key = KeyScript.ScriptKeys[KeyScript.ScriptReadIndex];
  ++KeyScript.ScriptReadIndex;
  if (KeyScript.ScriptReadIndex >= KeyScript.ScriptCount) ClearKeyScript();
  return key;
}

void ClearKeyScript() {
  KeyScript.ScriptCount = 0;
  KeyScript.ScriptReadIndex = 0;
}

KeyCode ReadKey() {
  const KeyCode key = KeyScript.ScriptCount != 0 ? PopKey() : KeyCodeFromBios(BiosReadKey());
  // Stamped after the read, which may block, so time spent waiting for a keystroke does not count
  // as work.
  KeyTiming.KeyTakenAt = BiosClockMilliseconds();
  return key;
}

bool KeyWaiting() { return BiosKeyWaiting(); }

RawKey ReadRawKey() {
  const RawKey key = RawKeyFromBios(BiosReadKey());
  KeyTiming.KeyTakenAt = BiosClockMilliseconds();
  return key;
}

void DropTypeAheadAfterLongWork() {
  if (BiosClockMilliseconds() - KeyTiming.KeyTakenAt > kLongWorkMs) BiosDropWaitingKeys();
}

}  // namespace vdx
