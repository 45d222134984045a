/*
 * Holds the field lists of record sets that screens have in common and creates data sets from
 * them. Each list is built on first use and then shared by reference.
 */
#include "RecordLayouts.h"

namespace vor::screens {

const std::vector<fw::FieldDef>& layoutHoraServidor() {
    static const std::vector<fw::FieldDef> fields = {{QStringLiteral("SYSDATE"), fw::FieldType::DateTime}};
    return fields;
}

const std::vector<fw::FieldDef>& layoutResp() {
    static const std::vector<fw::FieldDef> fields = {
        {QStringLiteral("IDRESP"), fw::FieldType::String, 1, /*readOnly*/ true, /*fixedChar*/ true},
        {QStringLiteral("CDOPERADOR"), fw::FieldType::String, 12, false, false, QStringLiteral("Código")},
        {QStringLiteral("NMOPERADOR"), fw::FieldType::String, 40, false, false, QStringLiteral("Nome")},
    };
    return fields;
}

void declareFields(fw::TClientDataSet& dataSet, const std::vector<fw::FieldDef>& layout) {
    // Fields are added in list order, so reordering a layout reorders the fields of each set made
    // from it.
    for (const fw::FieldDef& def : layout) dataSet.addField(def);
}

fw::TClientDataSet* newRecordSet(QObject* owner, const QString& name, const std::vector<fw::FieldDef>& layout) {
    auto* records = new fw::TClientDataSet(owner, name);
    declareFields(*records, layout);
    return records;
}

}  // namespace vor::screens
