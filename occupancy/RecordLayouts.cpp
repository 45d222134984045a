/*
 * Builds fixed tables of field descriptions, each made on the first call of its function and then
 * shared by reference for the rest of the run. Two small helpers keep the tables readable by
 * filling in the kind of field.
 */
#include "RecordLayouts.h"

namespace vor {

namespace {
fw::FieldDef str(const char* name, int size) { return {QString::fromLatin1(name), fw::FieldType::String, size}; }
// Dates have no length in characters, so the size is 0.
fw::FieldDef dt(const char* name) { return {QString::fromLatin1(name), fw::FieldType::DateTime, 0}; }
}  // namespace

const std::vector<fw::FieldDef>& layoutAtividade() {
    static const std::vector<fw::FieldDef> fields = {
        str("NRTAREFA", 10),    str("NRPLATIVTARE", 5), str("NMPROCESSO", 100), str("CDFILIAL", 4),
        dt("DTINPATIVTAR"),     dt("DTFIPATIVTAR"),     str("IDSITATIVTAR", 1), dt("DTCONATIVTAR"),
        str("NRREPETATIV", 10), str("CDPROJETO", 10),   str("NMPROJETO", 100),  str("CDITEMTRAB", 10),
        str("NMITEMTRAB", 100), str("CDOPERRESP", 12),  str("NMOPERADOR", 40),  str("CDCLIENTE", 21),
        str("CDPROSPECT", 21),  str("CDFORNECED", 21),  str("NMFANTPROS", 50),  str("NMMUNICIPIO", 30),
        str("NMFANTCLIE", 50),
    };
    return fields;
}

// Positions differ from layoutAtividade: NRPLATIVTARE is first here but second there, so an index
// from one layout must not be used with the other.
const std::vector<fw::FieldDef>& layoutDiasAtividade() {
    static const std::vector<fw::FieldDef> fields = {
        str("NRPLATIVTARE", 5), dt("DTINPATIVTAR"),      str("NRTAREFA", 10),   str("NMPROCESSO", 100),
        str("CDPROSPECT", 21),  str("DSREFETAREFA", 100), str("NMFANTPROS", 50), str("NMFANTCLIE", 50),
    };
    return fields;
}

const std::vector<fw::FieldDef>& layoutAtiviGeral() {
    static const std::vector<fw::FieldDef> fields = {dt("DTINPATIVTAR")};
    return fields;
}

}  // namespace vor
