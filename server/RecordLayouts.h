// The declared fields of the five record sets that the remote methods fill, field by field in
// declared order: name, kind and, for strings, the maximum length in characters.
#pragma once

#include "framework/DataSet.h"

#include <vector>

namespace vor::server {

[[nodiscard]] const std::vector<fw::FieldDef>& layoutHoraServidor();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutResp();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutAtividade();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutDiasAtividade();
[[nodiscard]] const std::vector<fw::FieldDef>& layoutAtiviGeral();

// Declares layout's fields on a record set.
void declareFields(fw::TClientDataSet& dataSet, const std::vector<fw::FieldDef>& layout);

}  // namespace vor::server
