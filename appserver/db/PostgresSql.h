// Every SQL statement that the PostgreSQL side runs, in one place. Identifiers are unquoted, so
// they fold to lower case and the client's plain upper-case statements find the same tables.
// Dates are stored as TIMESTAMP(3) (local time, no zone) so that other tools read them as dates;
// they cross the boundary as text "YYYY-MM-DD HH:MM:SS.mmm" going in and as binary timestamps
// coming out, converted to automation dates by the caller.
#pragma once

#include <array>
#include <string_view>

namespace vor::db::postgres_sql {

inline constexpr int kSchemaVersion = 4;

// Serialises schema creation between server instances starting at the same time.
inline constexpr std::string_view kLockSchema = "SELECT pg_advisory_xact_lock(220220)";
inline constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS SCHEMAVERSAO (NRVERSAO INTEGER NOT NULL)";
inline constexpr std::string_view kReadVersion = "SELECT MAX(NRVERSAO) FROM SCHEMAVERSAO";
inline constexpr std::string_view kVersionTableExists = "SELECT to_regclass('schemaversao')";
inline constexpr std::string_view kWriteVersion = "INSERT INTO SCHEMAVERSAO (NRVERSAO) VALUES ($1::integer)";

// Serves the three activity selections: branch and responsible by equality, then the planned
// start as a range, in the order the day list wants; the rest of the row rides along, so a
// period is read from the index alone (an index-only scan) instead of one table page per
// activity, as SQLite reads its table stored in this order.
//
// The planned end is a key column after the unique ones (so the order stays the day list's):
// the overlap's test of the end is then made inside the index search, where the activities that
// started before the period and ended before it cost a comparison each instead of a row each (a
// one-day list reads the longest span's worth of such activities, three days of the demo's, and
// paid more for them than for its own rows).
#define VOR_PG_ACTIVITY_INDEX(NAME)                                                                 \
    "CREATE INDEX " NAME " ON ATIVTAREFA"                                                           \
    " (CDFILIAL, CDOPERRESP, DTINPATIVTAR, NRTAREFA, NRPLATIVTARE, DTFIPATIVTAR)"                   \
    " INCLUDE (IDSITATIVTAR, CDPROCESSO, DTCONATIVTAR, NRREPETATIV)"
inline constexpr std::string_view kActivityIndex = VOR_PG_ACTIVITY_INDEX("ATIVTAREFA_RESP");
// Version 2 of the activity index, which version 4 replaces with kActivityIndex.
inline constexpr std::string_view kActivityIndexV2 =
    "CREATE INDEX ATIVTAREFA_RESP ON ATIVTAREFA"
    " (CDFILIAL, CDOPERRESP, DTINPATIVTAR, NRTAREFA, NRPLATIVTARE)"
    " INCLUDE (DTFIPATIVTAR, IDSITATIVTAR, CDPROCESSO, DTCONATIVTAR, NRREPETATIV)";

inline constexpr std::array<std::string_view, 19> kSchemaV1 = {
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(50) NOT NULL)",
    "CREATE TABLE DEPARTAMENTO (CDDEPTO VARCHAR(3) NOT NULL PRIMARY KEY, NMDEPTO VARCHAR(30) NOT NULL)",
    "CREATE TABLE EQUIPETRAB (CDEQUIPETRAB VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMEQUIPETRAB VARCHAR(50) NOT NULL)",
    "CREATE TABLE CARGO (CDCARGO VARCHAR(4) NOT NULL PRIMARY KEY, NMCARGO VARCHAR(30) NOT NULL)",
    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) NOT NULL PRIMARY KEY,"
    " NMOPERADOR VARCHAR(40) NOT NULL,"
    " CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
    " IDRESP CHAR(1) NOT NULL CHECK (IDRESP IN ('S', 'N')),"
    " CDDEPTO VARCHAR(3) REFERENCES DEPARTAMENTO (CDDEPTO),"
    " CDEQUIPETRAB VARCHAR(10) REFERENCES EQUIPETRAB (CDEQUIPETRAB),"
    " CDCARGO VARCHAR(4) REFERENCES CARGO (CDCARGO))",
    "CREATE INDEX OPERADOR_RESP ON OPERADOR (CDFILIAL, IDRESP, NMOPERADOR, CDOPERADOR)",
    "CREATE TABLE EQUIPEOPER (CDOPERADOR VARCHAR(12) NOT NULL REFERENCES OPERADOR (CDOPERADOR),"
    " CDEQUIPETRAB VARCHAR(10) NOT NULL REFERENCES EQUIPETRAB (CDEQUIPETRAB),"
    " PRIMARY KEY (CDOPERADOR, CDEQUIPETRAB))",
    "CREATE TABLE MUNICIPIO (CDMUNICIPIO INTEGER NOT NULL PRIMARY KEY,"
    " NMMUNICIPIO VARCHAR(30) NOT NULL, SGUF CHAR(2) NOT NULL)",
    "CREATE TABLE CLIENTE (CDCLIENTE VARCHAR(21) NOT NULL PRIMARY KEY,"
    " NMFANTCLIE VARCHAR(50) NOT NULL, NMRAZAOCLIE VARCHAR(100),"
    " CDMUNICIPIO INTEGER REFERENCES MUNICIPIO (CDMUNICIPIO))",
    "CREATE TABLE PROSPECT (CDPROSPECT VARCHAR(21) NOT NULL PRIMARY KEY,"
    " NMFANTPROS VARCHAR(50) NOT NULL,"
    " CDMUNICIPIO INTEGER REFERENCES MUNICIPIO (CDMUNICIPIO))",
    "CREATE TABLE PROJETO (CDPROJETO VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMPROJETO VARCHAR(100) NOT NULL, CDCLIENTE VARCHAR(21) REFERENCES CLIENTE (CDCLIENTE))",
    "CREATE TABLE ITEMTRAB (CDITEMTRAB VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMITEMTRAB VARCHAR(100) NOT NULL,"
    " CDPROJETO VARCHAR(10) NOT NULL REFERENCES PROJETO (CDPROJETO))",
    "CREATE TABLE PROCESSO (CDPROCESSO VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMPROCESSO VARCHAR(100) NOT NULL)",
    "CREATE TABLE TAREFA (CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
    " NRTAREFA BIGINT NOT NULL, DSREFETAREFA VARCHAR(100),"
    " CDITEMTRAB VARCHAR(10) REFERENCES ITEMTRAB (CDITEMTRAB),"
    " CDCLIENTE VARCHAR(21) REFERENCES CLIENTE (CDCLIENTE),"
    " CDPROSPECT VARCHAR(21) REFERENCES PROSPECT (CDPROSPECT),"
    " CDFORNECED VARCHAR(21),"
    " PRIMARY KEY (CDFILIAL, NRTAREFA))",
    "CREATE TABLE ATIVTAREFA (CDFILIAL VARCHAR(4) NOT NULL, NRTAREFA BIGINT NOT NULL,"
    " NRPLATIVTARE INTEGER NOT NULL,"
    " CDPROCESSO VARCHAR(10) NOT NULL CONSTRAINT ATIVTAREFA_PROCESSO_FK REFERENCES PROCESSO (CDPROCESSO),"
    " CDOPERRESP VARCHAR(12) NOT NULL CONSTRAINT ATIVTAREFA_OPERADOR_FK REFERENCES OPERADOR (CDOPERADOR),"
    " IDSITATIVTAR CHAR(1) NOT NULL CHECK (IDSITATIVTAR IN ('P', 'A', 'I', 'C')),"
    " DTINPATIVTAR TIMESTAMP(3) NOT NULL, DTFIPATIVTAR TIMESTAMP(3) NOT NULL,"
    " DTCONATIVTAR TIMESTAMP(3), NRREPETATIV INTEGER,"
    " PRIMARY KEY (CDFILIAL, NRTAREFA, NRPLATIVTARE),"
    " CONSTRAINT ATIVTAREFA_TAREFA_FK FOREIGN KEY (CDFILIAL, NRTAREFA) REFERENCES TAREFA (CDFILIAL, NRTAREFA),"
    " CHECK (DTFIPATIVTAR >= DTINPATIVTAR))",
    // Version 1 of the activity index; version 2 replaces it with kActivityIndexV2.
    "CREATE INDEX ATIVTAREFA_RESP ON ATIVTAREFA"
    " (CDFILIAL, CDOPERRESP, DTINPATIVTAR, DTFIPATIVTAR, IDSITATIVTAR)",
    "CREATE INDEX EQUIPEOPER_EQUIPE ON EQUIPEOPER (CDEQUIPETRAB, CDOPERADOR)",
    "CREATE INDEX EQUIPETRAB_NOME ON EQUIPETRAB (NMEQUIPETRAB)",
    "CREATE INDEX CARGO_NOME ON CARGO (NMCARGO)",
};

// Version 2. The longest planned span of each operator's activities, kept by PostgreSQL itself
// as rows come, change and go: GetAtividade reads its top entry to bound the planned start from
// below, so a period costs what it returns however long the operator's history is.
inline constexpr std::string_view kSpanIndex =
    "CREATE INDEX IF NOT EXISTS ATIVTAREFA_DURACAO ON ATIVTAREFA"
    " (CDFILIAL, CDOPERRESP, (DTFIPATIVTAR - DTINPATIVTAR))";
// The activity index covers the rows, a covering index on the tasks serves their join the same
// way (the number first: one integer comparison settles most steps of its search), and the planner learns that an operator belongs to one branch (without it, it multiplies
// the two equalities' selectivities and expects a hundredth of the rows it gets).
inline constexpr std::array<std::string_view, 6> kSchemaV2 = {
    kSpanIndex,
    "DROP INDEX ATIVTAREFA_RESP",
    kActivityIndexV2,
    "CREATE UNIQUE INDEX TAREFA_LINHA ON TAREFA (NRTAREFA, CDFILIAL)"
    " INCLUDE (DSREFETAREFA, CDITEMTRAB, CDCLIENTE, CDPROSPECT, CDFORNECED)",
    "CREATE STATISTICS ATIVTAREFA_RESP_DEP (dependencies, ndistinct) ON CDFILIAL, CDOPERRESP FROM ATIVTAREFA",
    "ANALYZE",
};

// Version 3. Planning: each activity's version, which every save checks and raises in the same
// write; the history of every change, one row per field; the branches a user may plan.
inline constexpr std::array<std::string_view, 3> kSchemaV3 = {
    "ALTER TABLE ATIVTAREFA ADD COLUMN NRVERSAO INTEGER NOT NULL DEFAULT 1",
    "CREATE TABLE HISTATIVTAREFA (CDFILIAL VARCHAR(4) NOT NULL, NRTAREFA BIGINT NOT NULL,"
    " NRPLATIVTARE INTEGER NOT NULL, NRVERSAO INTEGER NOT NULL, DSLOGIN VARCHAR(64) NOT NULL,"
    " DTALTERACAO TIMESTAMP(3) NOT NULL, NMCAMPO VARCHAR(20) NOT NULL, DSVALORANT VARCHAR(100),"
    " DSVALORNOVO VARCHAR(100), PRIMARY KEY (CDFILIAL, NRTAREFA, NRPLATIVTARE, NRVERSAO, NMCAMPO))",
    "CREATE TABLE IF NOT EXISTS VORUSUARIOPLANO (DSLOGIN VARCHAR(64) NOT NULL, CDFILIAL VARCHAR(4) NOT NULL,"
    " PRIMARY KEY (DSLOGIN, CDFILIAL))",
};

// Version 4. The server keeps the small tables that every activity row and every responsible
// list reads (the lookups) in its memory, and the tasks that activity rows reached. Any
// statement that changes one of those tables, whoever runs it (an import, another instance, a
// tool on the database), counts a generation up in the same transaction and notifies the
// servers after its commit: the generation, read in the same snapshot as the activity rows,
// says whether a copy matches those rows; the notification tells the lists that are answered
// from memory alone that their copy is old. The activity index takes the planned end among its
// keys (kActivityIndex).
inline constexpr const char* kLookupChannel = "vor_consultas";
#define VOR_PG_LOOKUP_TRIGGER(TABLE)                                                                  \
    "DROP TRIGGER IF EXISTS " TABLE "_ALTERADA ON " TABLE,                                          \
        "CREATE TRIGGER " TABLE "_ALTERADA AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " TABLE  \
        " FOR EACH STATEMENT EXECUTE FUNCTION VORCONSULTAALTERADA()"
inline constexpr std::array<std::string_view, 31> kSchemaV4 = {
    "CREATE TABLE IF NOT EXISTS VORGERACAO (NRGERACAO BIGINT NOT NULL)",
    "INSERT INTO VORGERACAO (NRGERACAO) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM VORGERACAO)",
    "CREATE OR REPLACE FUNCTION VORCONSULTAALTERADA() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN UPDATE VORGERACAO SET NRGERACAO = NRGERACAO + 1; PERFORM pg_notify('vor_consultas', '');"
    " RETURN NULL; END $$",
    VOR_PG_LOOKUP_TRIGGER("DEPARTAMENTO"),
    VOR_PG_LOOKUP_TRIGGER("EQUIPETRAB"),
    VOR_PG_LOOKUP_TRIGGER("CARGO"),
    VOR_PG_LOOKUP_TRIGGER("OPERADOR"),
    VOR_PG_LOOKUP_TRIGGER("EQUIPEOPER"),
    VOR_PG_LOOKUP_TRIGGER("MUNICIPIO"),
    VOR_PG_LOOKUP_TRIGGER("CLIENTE"),
    VOR_PG_LOOKUP_TRIGGER("PROSPECT"),
    VOR_PG_LOOKUP_TRIGGER("PROJETO"),
    VOR_PG_LOOKUP_TRIGGER("ITEMTRAB"),
    VOR_PG_LOOKUP_TRIGGER("PROCESSO"),
    VOR_PG_LOOKUP_TRIGGER("TAREFA"),
    // Built beside the old index, which goes only at the end: building locks out writes only,
    // dropping locks out reads too until the migration commits, which is then a moment later.
    "DROP INDEX IF EXISTS ATIVTAREFA_RESP4",
    VOR_PG_ACTIVITY_INDEX("ATIVTAREFA_RESP4"),
    "DROP INDEX IF EXISTS ATIVTAREFA_RESP",
    "ALTER INDEX ATIVTAREFA_RESP4 RENAME TO ATIVTAREFA_RESP",
};
#undef VOR_PG_LOOKUP_TRIGGER
#undef VOR_PG_ACTIVITY_INDEX

// The lookup copies, all read in one round trip and one snapshot (text results, one per SELECT
// between the transaction's two ends). The names of operators, teams and job titles come in
// the order the lists are sorted in, which the lists keep when they pick rows from them.
inline constexpr std::string_view kReadLookups =
    "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;"
    "SELECT NRGERACAO FROM VORGERACAO;"
    "SELECT CDPROCESSO, NMPROCESSO FROM PROCESSO;"
    "SELECT CDOPERADOR, NMOPERADOR, CDFILIAL, IDRESP, CDDEPTO, CDEQUIPETRAB, CDCARGO FROM OPERADOR"
    " ORDER BY NMOPERADOR COLLATE \"pt-BR-x-icu\", CDOPERADOR;"
    "SELECT CDOPERADOR, CDEQUIPETRAB FROM EQUIPEOPER;"
    "SELECT CDITEMTRAB, CDPROJETO, NMITEMTRAB FROM ITEMTRAB;"
    "SELECT CDPROJETO, NMPROJETO FROM PROJETO;"
    "SELECT CDCLIENTE, NMFANTCLIE FROM CLIENTE;"
    "SELECT CDPROSPECT, NMFANTPROS, CDMUNICIPIO FROM PROSPECT;"
    "SELECT CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO;"
    "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO;"
    "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB COLLATE \"pt-BR-x-icu\", CDEQUIPETRAB;"
    "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO COLLATE \"pt-BR-x-icu\", CDCARGO;"
    "COMMIT";

// Every connection runs each statement on its generic plan from the first call: the plans do
// not depend on the values (always an index range of one operator), and planning a join of
// nine tables anew at each call costs more than most calls' own work.
inline constexpr std::string_view kSessionSettings = "SET plan_cache_mode = force_generic_plan";


// $1 branch
inline constexpr std::string_view kResp =
    "SELECT IDRESP, CDOPERADOR, NMOPERADOR FROM OPERADOR"
    " WHERE CDFILIAL = $1::varchar AND IDRESP = 'S' ORDER BY NMOPERADOR COLLATE \"pt-BR-x-icu\", CDOPERADOR";

// $1 branch; $2, $4, $6 "all" flags for job titles, teams, departments; $3, $5, $7 the codes
// as text arrays.
#define VOR_PG_RESP_FILTRO(TEAM_MATCH)                                                              \
    "SELECT O.IDRESP, O.CDOPERADOR, O.NMOPERADOR FROM OPERADOR O"                                   \
    " WHERE O.CDFILIAL = $1::varchar AND O.IDRESP = 'S'"                                            \
    " AND ($2::boolean OR O.CDCARGO = ANY ($3::varchar[]))"                                         \
    " AND ($4::boolean OR " TEAM_MATCH ")"                                                          \
    " AND ($6::boolean OR O.CDDEPTO = ANY ($7::varchar[]))"                                         \
    " ORDER BY O.NMOPERADOR COLLATE \"pt-BR-x-icu\", O.CDOPERADOR"
inline constexpr std::string_view kRespFiltroVor =
    VOR_PG_RESP_FILTRO("O.CDEQUIPETRAB = ANY ($5::varchar[])");
inline constexpr std::string_view kRespFiltroKal = VOR_PG_RESP_FILTRO(
    "O.CDEQUIPETRAB = ANY ($5::varchar[])"
    " OR EXISTS (SELECT 1 FROM EQUIPEOPER M WHERE M.CDOPERADOR = O.CDOPERADOR"
    " AND M.CDEQUIPETRAB = ANY ($5::varchar[]))");
#undef VOR_PG_RESP_FILTRO

// The activities of one operator that overlap the period, in the day list's order. An activity
// that ends at or after the start began at most the operator's longest span before it
// (timestamps subtract exactly), which lets the index bound the scan from below.
#define VOR_PG_ATIVIDADE_WHERE                                                                       \
    " WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar"                                 \
    " AND A.IDSITATIVTAR IN ($3::char(1), $4::char(1), $5::char(1), $6::char(1))"                   \
    " AND A.DTINPATIVTAR <= $8::timestamp AND A.DTFIPATIVTAR >= $7::timestamp"                       \
    " AND A.DTINPATIVTAR >= $7::timestamp - (SELECT MAX(S.DTFIPATIVTAR - S.DTINPATIVTAR) FROM ATIVTAREFA S" \
    " WHERE S.CDFILIAL = $1::varchar AND S.CDOPERRESP = $2::varchar)"                               \
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE"

// $1 branch, $2 operator, $3..$6 situations (empty matches nothing), $7 period start, $8 end.
inline constexpr std::string_view kAtividade =
    "SELECT A.NRTAREFA, A.NRPLATIVTARE, P.NMPROCESSO, A.CDFILIAL, A.DTINPATIVTAR,"
    " A.DTFIPATIVTAR, A.IDSITATIVTAR, A.DTCONATIVTAR,"
    " A.NRREPETATIV, I.CDPROJETO, J.NMPROJETO, T.CDITEMTRAB,"
    " I.NMITEMTRAB, A.CDOPERRESP, O.NMOPERADOR, T.CDCLIENTE, T.CDPROSPECT, T.CDFORNECED,"
    " R.NMFANTPROS, M.NMMUNICIPIO, C.NMFANTCLIE"
    " FROM ATIVTAREFA A"
    " JOIN TAREFA T ON T.CDFILIAL = A.CDFILIAL AND T.NRTAREFA = A.NRTAREFA"
    " JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"
    " JOIN OPERADOR O ON O.CDOPERADOR = A.CDOPERRESP"
    " LEFT JOIN ITEMTRAB I ON I.CDITEMTRAB = T.CDITEMTRAB"
    " LEFT JOIN PROJETO J ON J.CDPROJETO = I.CDPROJETO"
    " LEFT JOIN CLIENTE C ON C.CDCLIENTE = T.CDCLIENTE"
    " LEFT JOIN PROSPECT R ON R.CDPROSPECT = T.CDPROSPECT"
    " LEFT JOIN MUNICIPIO M ON M.CDMUNICIPIO = R.CDMUNICIPIO"
    VOR_PG_ATIVIDADE_WHERE;

// $1 branch, $2 operator, $3 first day (inclusive), $4 the day after the last (exclusive).
inline constexpr std::string_view kDiasAtividade =
    "SELECT A.NRPLATIVTARE, A.DTINPATIVTAR, A.NRTAREFA, P.NMPROCESSO, T.CDPROSPECT,"
    " T.DSREFETAREFA, R.NMFANTPROS, C.NMFANTCLIE"
    " FROM ATIVTAREFA A"
    " JOIN TAREFA T ON T.CDFILIAL = A.CDFILIAL AND T.NRTAREFA = A.NRTAREFA"
    " JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"
    " LEFT JOIN CLIENTE C ON C.CDCLIENTE = T.CDCLIENTE"
    " LEFT JOIN PROSPECT R ON R.CDPROSPECT = T.CDPROSPECT"
    " WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar"
    " AND A.DTINPATIVTAR >= $3::timestamp AND A.DTINPATIVTAR < $4::timestamp"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";

// kAtividade and kDiasAtividade without the lookups and tasks, which the server joins from its
// copies: the same activities in the same order, the keys in place of the names, and first the
// lookups' generation that these rows go with. Reaching the task of each row was most of the
// statements' cost (one search of the task index per row, against a fraction of that for the
// row itself), and a task is reached by many rows and calls.
inline constexpr std::string_view kAtividadeLinhas =
    "SELECT (SELECT G.NRGERACAO FROM VORGERACAO G), A.NRTAREFA, A.NRPLATIVTARE, A.CDPROCESSO, A.CDFILIAL,"
    " A.DTINPATIVTAR, A.DTFIPATIVTAR, A.IDSITATIVTAR, A.DTCONATIVTAR, A.NRREPETATIV, A.CDOPERRESP"
    " FROM ATIVTAREFA A"
    VOR_PG_ATIVIDADE_WHERE;
#undef VOR_PG_ATIVIDADE_WHERE
inline constexpr std::string_view kDiasAtividadeLinhas =
    "SELECT (SELECT G.NRGERACAO FROM VORGERACAO G), A.NRPLATIVTARE, A.DTINPATIVTAR, A.NRTAREFA, A.CDPROCESSO"
    " FROM ATIVTAREFA A"
    " WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar"
    " AND A.DTINPATIVTAR >= $3::timestamp AND A.DTINPATIVTAR < $4::timestamp"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";
// The lookups' generation now: what a list answered from memory is held against.
inline constexpr std::string_view kGeracao = "SELECT G.NRGERACAO FROM VORGERACAO G";

// $1 branch, $2 the task numbers as a bigint array: the tasks of those numbers, after the
// generation of this snapshot (one row with nulls for the task when none exists).
inline constexpr std::string_view kTarefas =
    "SELECT G.NRGERACAO, T.NRTAREFA, T.DSREFETAREFA, T.CDITEMTRAB, T.CDCLIENTE, T.CDPROSPECT, T.CDFORNECED"
    " FROM VORGERACAO G LEFT JOIN TAREFA T ON T.CDFILIAL = $1::varchar AND T.NRTAREFA = ANY ($2::bigint[])";

// $1 branch, $2 operator, $3..$6 situations. The day comes out as an automation date already.
// Day by day: each step seeks the first activity from the next midnight on, so the cost follows
// the days listed, not the activities of the operator's whole history. The step is a LIMIT 1
// beside the day before (an aggregate in a subquery costs a fifth more per day).
#define VOR_PG_DAYS(SITUATIONS)                                                                     \
    "WITH RECURSIVE D(DIA) AS ("                                                                    \
    "SELECT MIN(A.DTINPATIVTAR)::date FROM ATIVTAREFA A"                                            \
    " WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar" SITUATIONS                     \
    " UNION ALL SELECT N.DIA FROM D CROSS JOIN LATERAL (SELECT A.DTINPATIVTAR::date AS DIA"         \
    " FROM ATIVTAREFA A WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar" SITUATIONS   \
    " AND A.DTINPATIVTAR >= (D.DIA + 1)::timestamp ORDER BY A.DTINPATIVTAR LIMIT 1) N)"             \
    " SELECT DIA - DATE '1899-12-30' AS DIA FROM D WHERE DIA IS NOT NULL ORDER BY DIA"
inline constexpr std::string_view kAtiviGeral =
    VOR_PG_DAYS(" AND A.IDSITATIVTAR IN ($3::char(1), $4::char(1), $5::char(1), $6::char(1))");
// The same with every situation asked for, which is every activity (the column's check allows
// no other letter): no test of the situation at each step.
inline constexpr std::string_view kAtiviGeralTodas = VOR_PG_DAYS("");
#undef VOR_PG_DAYS

inline constexpr std::string_view kCountOperators = "SELECT COUNT(*) FROM OPERADOR";

// Loading replaces everything: one TRUNCATE (transactional in PostgreSQL), then one COPY per
// table in the order of the Table enumeration (Tables.h), columns in that list's order.
inline constexpr std::string_view kTruncateAll =
    "TRUNCATE HISTATIVTAREFA, ATIVTAREFA, TAREFA, PROCESSO, ITEMTRAB, PROJETO, PROSPECT, CLIENTE, MUNICIPIO,"
    " EQUIPEOPER, OPERADOR, CARGO, EQUIPETRAB, DEPARTAMENTO, FILIAL";
// Around the activities' COPY the activity index and references are taken away and put back:
// building an index and checking a reference once over a million rows is many times faster
// than doing both row by row. All of it inside the loading transaction.
inline constexpr std::array<std::string_view, 5> kBeforeActivities = {
    "DROP INDEX ATIVTAREFA_RESP",
    "DROP INDEX ATIVTAREFA_DURACAO",
    "ALTER TABLE ATIVTAREFA DROP CONSTRAINT ATIVTAREFA_PROCESSO_FK",
    "ALTER TABLE ATIVTAREFA DROP CONSTRAINT ATIVTAREFA_OPERADOR_FK",
    "ALTER TABLE ATIVTAREFA DROP CONSTRAINT ATIVTAREFA_TAREFA_FK",
};
inline constexpr std::array<std::string_view, 5> kAfterActivities = {
    kActivityIndex,
    kSpanIndex,
    "ALTER TABLE ATIVTAREFA ADD CONSTRAINT ATIVTAREFA_PROCESSO_FK FOREIGN KEY (CDPROCESSO)"
    " REFERENCES PROCESSO (CDPROCESSO)",
    "ALTER TABLE ATIVTAREFA ADD CONSTRAINT ATIVTAREFA_OPERADOR_FK FOREIGN KEY (CDOPERRESP)"
    " REFERENCES OPERADOR (CDOPERADOR)",
    "ALTER TABLE ATIVTAREFA ADD CONSTRAINT ATIVTAREFA_TAREFA_FK FOREIGN KEY (CDFILIAL, NRTAREFA)"
    " REFERENCES TAREFA (CDFILIAL, NRTAREFA)",
};
inline constexpr std::array<std::string_view, 14> kCopy = {
    "COPY FILIAL (CDFILIAL, NMFILIAL) FROM STDIN",
    "COPY DEPARTAMENTO (CDDEPTO, NMDEPTO) FROM STDIN",
    "COPY EQUIPETRAB (CDEQUIPETRAB, NMEQUIPETRAB) FROM STDIN",
    "COPY CARGO (CDCARGO, NMCARGO) FROM STDIN",
    "COPY OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDRESP, CDDEPTO, CDEQUIPETRAB, CDCARGO) FROM STDIN",
    "COPY EQUIPEOPER (CDOPERADOR, CDEQUIPETRAB) FROM STDIN",
    "COPY MUNICIPIO (CDMUNICIPIO, NMMUNICIPIO, SGUF) FROM STDIN",
    "COPY CLIENTE (CDCLIENTE, NMFANTCLIE, NMRAZAOCLIE, CDMUNICIPIO) FROM STDIN",
    "COPY PROSPECT (CDPROSPECT, NMFANTPROS, CDMUNICIPIO) FROM STDIN",
    "COPY PROJETO (CDPROJETO, NMPROJETO, CDCLIENTE) FROM STDIN",
    "COPY ITEMTRAB (CDITEMTRAB, NMITEMTRAB, CDPROJETO) FROM STDIN",
    "COPY PROCESSO (CDPROCESSO, NMPROCESSO) FROM STDIN",
    "COPY TAREFA (CDFILIAL, NRTAREFA, DSREFETAREFA, CDITEMTRAB, CDCLIENTE, CDPROSPECT, CDFORNECED)"
    " FROM STDIN",
    "COPY ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP, IDSITATIVTAR,"
    " DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRREPETATIV) FROM STDIN",
};
// Fresh statistics after a bulk load, so the planner picks the activity index at once.
inline constexpr std::string_view kAnalyze = "ANALYZE";
// After the load's commit (it cannot run inside a transaction): marks the loaded pages visible
// to all, so that the covering indexes are read without visiting the table.
inline constexpr std::array<std::string_view, 2> kAfterLoad = {"VACUUM ATIVTAREFA", "VACUUM TAREFA"};

}  // namespace vor::db::postgres_sql
