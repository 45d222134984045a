// The declared fields of the occupancy object's own record sets, field by field in declared
// order: name, kind and, for strings, the maximum length in characters. The server's clock and
// the responsible list are every screen's (screens/common/RecordLayouts.h).
#pragma once

#include "screens/common/RecordLayouts.h"

namespace vor {

[[nodiscard]] const std::vector<fw::FieldDef>& layoutAtividade();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutDiasAtividade();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutAtiviGeral();

}  // namespace vor
