/*
 * Defines the shared run and settings records and formats the version strings.
 */
#include "core/run_state.h"

#include <cstdio>

namespace vdx {

RunStateRecord RunState;
ScanSettingsRecord ScanSettings;

std::string ProgramTitle() {
  char title[32];
  std::snprintf(title, sizeof title, " %s - V%d.%02d ", "VARDEX", kVersionMajor, kVersionMinor);
  return title;
}

std::string ProgramBanner() {
  char banner[64];
  // The minor is not padded here: 5 would give v1.5, but V1.05 in the title.
  std::snprintf(banner, sizeof banner, " VDX v%d.%d - duplicate file finder ", kVersionMajor,
                kVersionMinor);
  return banner;
}

}  // namespace vdx
