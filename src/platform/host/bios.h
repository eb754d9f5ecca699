// PC BIOS and hardware services: keyboard, video identification, the
// timer-tick vector and the speaker ports. The cursor shape service is the
// console's (platform/screen/console.h), which shows and hides the cursor.
#ifndef VDX_PLATFORM_HOST_BIOS_H_
#define VDX_PLATFORM_HOST_BIOS_H_

#include <cstdint>

namespace vdx {

// ---- Keyboard -------------------------------------------------------------
// A BIOS key word is (scan code << 8) | ASCII code, as on a PC with a US
// keyboard; 0 is Ctrl-Break.

// Waits for a keystroke and takes it. The screen is redrawn before waiting.
std::uint16_t BiosReadKey();
// True when a whole keystroke is waiting; takes nothing. Cheap enough to call
// for every file of a scan: it looks at the input at most every 10 ms and
// answers from its last look in between. Also redraws the screen when it
// changed and 50 ms have passed since the last redraw.
bool BiosKeyWaiting();
// Takes and throws away every keystroke typed and not yet read, however
// many: unlike a loop of BiosKeyWaiting and BiosReadKey, it looks at the
// input afresh until nothing is left.
void BiosDropWaitingKeys();

// ---- Video ----------------------------------------------------------------
// Equipment word (interrupt 11h): bits 4-5 both set on a monochrome display.
std::uint16_t BiosEquipmentWord();
// Display-combination service (interrupt 10h, AX=1A00h): the AL returned,
// 0x1A when the service exists.
std::uint8_t BiosDisplayCombination();
// EGA information service (interrupt 10h, AH=12h, BL=10h): the BL returned.
std::uint8_t BiosEgaInformation();

// ---- Timer tick -----------------------------------------------------------
// The tick vector (interrupt 1Ch): while a handler is installed it is called
// 18.2 times a second from a background thread (the test backend calls it
// when the test advances its clock). A null vector means no handler.
using TickHandlerFn = void (*)();
TickHandlerFn GetTickVector();
void SetTickVector(TickHandlerFn handler);
// Milliseconds since the program began, on a steady clock, whether or not a
// tick handler is installed. The test backend's clock moves only when the
// test advances it, by 1/18.2 s a tick.
std::uint64_t BiosClockMilliseconds();

// ---- Speaker --------------------------------------------------------------
// Timer channel 2 and the speaker gate, emulated: 0x43 takes the mode byte,
// 0x42 the divisor (low byte, then high byte), bits 0-1 of 0x61 the gate.
// Switching both gate bits on sounds the terminal bell once (unless quiet).
void PortOut(std::uint16_t port, std::uint8_t value);
std::uint8_t PortIn(std::uint16_t port);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_BIOS_H_
