#include "detect/content_groups.h"

#include "catalog/record_pool.h"

namespace vdx {

// The byte-by-byte grouping of equal-sized files comes with ALIAS mode; until
// then the list stays empty in that mode.
void FindContentGroups() { Catalogue.DupCount = 0; }

}  // namespace vdx
