#include "ui/help_text.h"

namespace vdx {

// The help pages are not written yet: the help window opens blank until they
// are (F1 is not bound yet either).
const char* const HelpText[] = {nullptr};

}  // namespace vdx
