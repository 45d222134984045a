// The record layouts every screen's server object shares: the server's clock and the branch's
// responsible operators, field by field in declared order (name, kind and, for strings, the
// maximum length in characters), and the one way a screen makes a record set from a layout.
#pragma once

#include "framework/DataSet.h"

#include <vector>

namespace vor::screens {

// GetHoraServidor: SYSDATE, the server's date-time.
[[nodiscard]] const std::vector<fw::FieldDef>& layoutHoraServidor();
// GetResp: IDRESP, CDOPERADOR, NMOPERADOR; the code and the name titled for pick lists.
[[nodiscard]] const std::vector<fw::FieldDef>& layoutResp();

// Declares layout's fields on a record set.
void declareFields(fw::TClientDataSet& dataSet, const std::vector<fw::FieldDef>& layout);
// A record set named name, owned by owner, with layout's fields.
[[nodiscard]] fw::TClientDataSet* newRecordSet(QObject* owner, const QString& name,
                                               const std::vector<fw::FieldDef>& layout);

}  // namespace vor::screens
