// The host list: the files of the duplicate list under their host paths, in
// the layout fdupes prints (each path on a line of its own as raw bytes, an
// empty line after each group), so that scripts written for that layout read
// this list too.
#ifndef VDX_REPORT_HOST_LIST_H_
#define VDX_REPORT_HOST_LIST_H_

#include <string>
#include <string_view>

namespace vdx {

class HostListText {
 public:
  // One file of the current group. A path holding a line feed would read as
  // two paths and is left out, as is an empty one (no file on the host).
  void File(std::string_view hostPath);
  // Ends the current group: an empty line, when any of its files was listed.
  void EndGroup();
  // The text made so far; the caller takes it away as it writes.
  std::string& text() { return text_; }

 private:
  std::string text_;
  bool groupListed_ = false;
};

}  // namespace vdx

#endif  // VDX_REPORT_HOST_LIST_H_
