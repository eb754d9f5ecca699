#include "platform/screen/host_path_row.h"

#include <string>
#include <utility>

#include "platform/dos/dos.h"

namespace vdx {

void ShowHostPath(std::string_view dosPath) {
  std::string host;
  if (!DosEntryHostPath(dosPath, host)) host.clear();
  SetHostPathShown(std::move(host));
}

void ClearHostPath() { SetHostPathShown(std::string()); }

}  // namespace vdx
