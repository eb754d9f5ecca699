// Test helpers: a catalogue built directly in the record pool, without a scan.
#ifndef VDX_CATALOG_CATALOGUE_TEST_SUPPORT_H_
#define VDX_CATALOG_CATALOGUE_TEST_SUPPORT_H_

#include <cstring>

#include "catalog/record_pool.h"
#include "core/run_state.h"

namespace vdx {

inline std::uint16_t PackDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
inline std::uint16_t PackTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// An empty catalogue (the pool is allocated once per process).
inline void StartTestCatalogue() {
  if (RecordPool.base == nullptr) AllocateFirstPoolBlock();
  RunState = RunStateRecord{};
  ResetCatalogue();
}

inline void AddTestFile(RecordRef dir, const char* name, std::uint64_t size, int drive = 2,
                        std::uint16_t date = PackDate(1990, 3, 7),
                        std::uint16_t time = PackTime(14, 5, 0), std::uint8_t attrib = 0x20,
                        const FileStamp& stamp = {}) {
  FoundEntry found{};
  found.attrib = attrib;
  found.time = time;
  found.date = date;
  found.size = size;
  std::memcpy(found.name, name, strnlen(name, sizeof found.name - 1));
  RunState.CurrentDrive = drive;
  AddFileRecord(dir, found, stamp);
}

}  // namespace vdx

#endif  // VDX_CATALOG_CATALOGUE_TEST_SUPPORT_H_
