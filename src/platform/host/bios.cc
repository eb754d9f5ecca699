// The BIOS services, on top of the active backend. The video services answer
// as a VGA would, or as a monochrome adapter with --mono or on a terminal
// with fewer than 8 colours, so that the program's adapter detection finds 4
// or 1. The cursor shape is the console's (screen/console.cc).
#include "platform/host/bios.h"

#include <atomic>

#include "platform/host/backend.h"
#include "platform/host/display.h"
#include "platform/host/process.h"

namespace vdx {
namespace {

constexpr std::uint16_t kEquipmentColour80 = 0x0020;  // initial video mode 80x25 colour
constexpr std::uint16_t kEquipmentMono80 = 0x0030;    // 80x25 monochrome
constexpr std::uint8_t kDisplayCombinationOk = 0x1A;
constexpr std::uint8_t kEgaInfoRequest = 0x10;  // BL stays so without an EGA
constexpr std::uint8_t kEgaColour = 0x00;       // BL: colour mode in effect

std::atomic<TickHandlerFn> g_tickVector{nullptr};

}  // namespace

// What the program held back is on the screen before any key is read.
std::uint16_t BiosReadKey() {
  VideoFlush();
  return ActiveBackend().ReadKey();
}

bool BiosKeyWaiting() { return ActiveBackend().KeyWaiting(); }

void BiosDropWaitingKeys() { ActiveBackend().DropWaitingKeys(); }

std::uint64_t BiosClockMilliseconds() { return ActiveBackend().ClockMilliseconds(); }

std::uint16_t BiosEquipmentWord() {
  return PlatformMonochrome() ? kEquipmentMono80 : kEquipmentColour80;
}

std::uint8_t BiosDisplayCombination() { return PlatformMonochrome() ? 0 : kDisplayCombinationOk; }

std::uint8_t BiosEgaInformation() { return PlatformMonochrome() ? kEgaInfoRequest : kEgaColour; }

TickHandlerFn GetTickVector() { return g_tickVector.load(); }

void SetTickVector(TickHandlerFn handler) {
  g_tickVector.store(handler);
  ActiveBackend().TickVectorChanged(handler);
}

}  // namespace vdx
