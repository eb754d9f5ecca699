/*
 * Turns a DOS path into a one-row set for the display, or an empty set when it does not resolve.
 */
#include "platform/screen/host_path_row.h"

#include <string>
#include <utility>

#include "platform/dos/dos.h"

namespace vdx {

void ShowHostPath(std::string_view dosPath) {
  std::string host;
  if (!DosEntryHostPath(dosPath, host)) host.clear();
  HostRowSet set;
  if (!host.empty()) set.rows.push_back(HostRow{"", std::move(host), "", false});
  ShowHostRows(std::move(set));
}

void ClearHostPath() { ShowHostRows(HostRowSet()); }

}  // namespace vdx
