/*
 * Gathers path text for the caller to drain; the group flag is separate and outlives each drain.
 */
#include "report/host_list.h"

namespace vdx {

void HostListText::File(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.find('\n') != std::string_view::npos) return;
  text_.append(hostPath);
  text_ += '\n';
  groupListed_ = true;
}

void HostListText::EndGroup() {
  if (groupListed_) text_ += '\n';
  groupListed_ = false;
}

}  // namespace vdx
