/*
 * Locates directory records on demand by climbing from a record to the nearest ancestor already in
 * the table, then descending one name at a time and storing each result, so that Locate later
 * needs no more than a lookup and a relocation.
 */
#include "detect/dir_nodes.h"

namespace vdx {

std::uint32_t DirectoryNodes::Node(RecordRef dir) {
  if (dir == 0) return kNoDirNode;
  if (const std::uint32_t* found = nodes_.Find(dir)) return *found;
  std::vector<RecordRef>& way = wayDown_;
  way.clear();
  std::uint32_t node = kNoDirNode;
  for (RecordRef at = dir;;) {
    const RecordRef parent = DirAt(at).parent;
    if (parent == 0) {
      DosDirLocation location;
      if (DosLocateDirectory(BuildDirPath(at), location)) node = location.node;
      // A failed root is stored too, as kNoDirNode, so later calls find that answer instead of
      // building and locating the path again.
      nodes_.Insert(at, node);
      break;
    }
    way.push_back(at);
    if (const std::uint32_t* found = nodes_.Find(parent)) {
      node = *found;
      break;
    }
    at = parent;
  }
  for (auto at = way.rbegin(); at != way.rend(); ++at) {
    const std::uint32_t parentNode = node;
    DosLocateSubdirectoryNode(parentNode, DirAt(*at).name, node);
    nodes_.Insert(*at, node);
  }
  return node;
}

void DirectoryNodes::Locate(RecordRef dir, DosDirLocation& location) const {
  const std::uint32_t* node = nodes_.Find(dir);
  if (node == nullptr || !DosRelocateDirectory(*node, location)) location = DosDirLocation();
}

}  // namespace vdx
