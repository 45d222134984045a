// Every SQL statement that the SQLite side runs, in one place. Dates are stored as REAL
// automation dates (days since 30 December 1899), the form the client sends and reads, so range
// conditions compare plain numbers and use the activity index without conversion.
#pragma once

#include <array>
#include <string_view>

namespace vor::db::sqlite_sql {

inline constexpr int kSchemaVersion = 4;

inline constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS SCHEMAVERSAO (NRVERSAO INTEGER NOT NULL)";
inline constexpr std::string_view kReadVersion = "SELECT MAX(NRVERSAO) FROM SCHEMAVERSAO";
inline constexpr std::string_view kWriteVersion = "INSERT INTO SCHEMAVERSAO (NRVERSAO) VALUES (?1)";

// Version 1. Lookup tables keep the names and columns that the client's filter dialog reads
// directly on its own connection. Tables reached by their text key from every activity row are
// WITHOUT ROWID, so each join is one B-tree search instead of two. Checks are written without
// IN lists: SQLite builds a temporary B-tree for an IN list at every row it checks.
inline constexpr std::array<std::string_view, 20> kSchemaV1 = {
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(50) NOT NULL)",
    "CREATE TABLE DEPARTAMENTO (CDDEPTO VARCHAR(3) NOT NULL PRIMARY KEY, NMDEPTO VARCHAR(30) NOT NULL)",
    "CREATE TABLE EQUIPETRAB (CDEQUIPETRAB VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMEQUIPETRAB VARCHAR(50) NOT NULL)",
    "CREATE TABLE CARGO (CDCARGO VARCHAR(4) NOT NULL PRIMARY KEY, NMCARGO VARCHAR(30) NOT NULL)",
    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) NOT NULL PRIMARY KEY,"
    " NMOPERADOR VARCHAR(40) NOT NULL,"
    " CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
    " IDRESP CHAR(1) NOT NULL CHECK (IDRESP = 'S' OR IDRESP = 'N'),"
    " CDDEPTO VARCHAR(3) REFERENCES DEPARTAMENTO (CDDEPTO),"
    " CDEQUIPETRAB VARCHAR(10) REFERENCES EQUIPETRAB (CDEQUIPETRAB),"
    " CDCARGO VARCHAR(4) REFERENCES CARGO (CDCARGO)) WITHOUT ROWID",
    "CREATE INDEX OPERADOR_RESP ON OPERADOR (CDFILIAL, IDRESP, NMOPERADOR, CDOPERADOR)",
    "CREATE TABLE EQUIPEOPER (CDOPERADOR VARCHAR(12) NOT NULL REFERENCES OPERADOR (CDOPERADOR),"
    " CDEQUIPETRAB VARCHAR(10) NOT NULL REFERENCES EQUIPETRAB (CDEQUIPETRAB),"
    " PRIMARY KEY (CDOPERADOR, CDEQUIPETRAB)) WITHOUT ROWID",
    "CREATE TABLE MUNICIPIO (CDMUNICIPIO INTEGER NOT NULL PRIMARY KEY,"
    " NMMUNICIPIO VARCHAR(30) NOT NULL, SGUF CHAR(2) NOT NULL)",
    "CREATE TABLE CLIENTE (CDCLIENTE VARCHAR(21) NOT NULL PRIMARY KEY,"
    " NMFANTCLIE VARCHAR(50) NOT NULL, NMRAZAOCLIE VARCHAR(100),"
    " CDMUNICIPIO INTEGER REFERENCES MUNICIPIO (CDMUNICIPIO)) WITHOUT ROWID",
    "CREATE TABLE PROSPECT (CDPROSPECT VARCHAR(21) NOT NULL PRIMARY KEY,"
    " NMFANTPROS VARCHAR(50) NOT NULL,"
    " CDMUNICIPIO INTEGER REFERENCES MUNICIPIO (CDMUNICIPIO)) WITHOUT ROWID",
    "CREATE TABLE PROJETO (CDPROJETO VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMPROJETO VARCHAR(100) NOT NULL, CDCLIENTE VARCHAR(21) REFERENCES CLIENTE (CDCLIENTE)) WITHOUT ROWID",
    "CREATE TABLE ITEMTRAB (CDITEMTRAB VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMITEMTRAB VARCHAR(100) NOT NULL,"
    " CDPROJETO VARCHAR(10) NOT NULL REFERENCES PROJETO (CDPROJETO)) WITHOUT ROWID",
    "CREATE TABLE PROCESSO (CDPROCESSO VARCHAR(10) NOT NULL PRIMARY KEY,"
    " NMPROCESSO VARCHAR(100) NOT NULL) WITHOUT ROWID",
    "CREATE TABLE TAREFA (CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
    " NRTAREFA INTEGER NOT NULL, DSREFETAREFA VARCHAR(100),"
    " CDITEMTRAB VARCHAR(10) REFERENCES ITEMTRAB (CDITEMTRAB),"
    " CDCLIENTE VARCHAR(21) REFERENCES CLIENTE (CDCLIENTE),"
    " CDPROSPECT VARCHAR(21) REFERENCES PROSPECT (CDPROSPECT),"
    " CDFORNECED VARCHAR(21),"
    " PRIMARY KEY (CDFILIAL, NRTAREFA)) WITHOUT ROWID",
    // Activities are stored in the order the three activity selections read them: by branch,
    // responsible and planned start, then task and activity (the order the day list wants), so
    // one operator's activities lie together and a period is one contiguous range. The task and
    // activity numbers alone stay unique through ATIVTAREFA_CHAVE.
    "CREATE TABLE ATIVTAREFA (CDFILIAL VARCHAR(4) NOT NULL, NRTAREFA INTEGER NOT NULL,"
    " NRPLATIVTARE INTEGER NOT NULL,"
    " CDPROCESSO VARCHAR(10) NOT NULL REFERENCES PROCESSO (CDPROCESSO),"
    " CDOPERRESP VARCHAR(12) NOT NULL REFERENCES OPERADOR (CDOPERADOR),"
    " IDSITATIVTAR CHAR(1) NOT NULL CHECK (IDSITATIVTAR = 'P' OR IDSITATIVTAR = 'A'"
    " OR IDSITATIVTAR = 'I' OR IDSITATIVTAR = 'C'),"
    " DTINPATIVTAR REAL NOT NULL, DTFIPATIVTAR REAL NOT NULL, DTCONATIVTAR REAL,"
    " NRREPETATIV INTEGER,"
    " PRIMARY KEY (CDFILIAL, CDOPERRESP, DTINPATIVTAR, NRTAREFA, NRPLATIVTARE),"
    " FOREIGN KEY (CDFILIAL, NRTAREFA) REFERENCES TAREFA (CDFILIAL, NRTAREFA),"
    " CHECK (DTFIPATIVTAR >= DTINPATIVTAR)) WITHOUT ROWID",
    "CREATE UNIQUE INDEX ATIVTAREFA_CHAVE ON ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE)",
    // The month and year views read only the days: a narrow index is a quarter of the rows' bytes.
    "CREATE INDEX ATIVTAREFA_DIA ON ATIVTAREFA (CDFILIAL, CDOPERRESP, IDSITATIVTAR, DTINPATIVTAR)",
    "CREATE INDEX EQUIPEOPER_EQUIPE ON EQUIPEOPER (CDEQUIPETRAB, CDOPERADOR)",
    "CREATE INDEX EQUIPETRAB_NOME ON EQUIPETRAB (NMEQUIPETRAB)",
    "CREATE INDEX CARGO_NOME ON CARGO (NMCARGO)",
};

// Version 2. The longest planned span of each operator's activities, kept by SQLite itself as
// rows come, change and go: GetAtividade reads its top entry to bound the planned start from
// below, so a period costs what it returns however long the operator's history is.
inline constexpr std::array<std::string_view, 1> kSchemaV2 = {
    "CREATE INDEX IF NOT EXISTS ATIVTAREFA_DURACAO ON ATIVTAREFA"
    " (CDFILIAL, CDOPERRESP, (DTFIPATIVTAR - DTINPATIVTAR))",
};

// Version 3. Planning: each activity's version, which every save checks and raises in the same
// write; the history of every change, one row per field; the branches a user may plan.
inline constexpr std::array<std::string_view, 3> kSchemaV3 = {
    "ALTER TABLE ATIVTAREFA ADD COLUMN NRVERSAO INTEGER NOT NULL DEFAULT 1",
    "CREATE TABLE HISTATIVTAREFA (CDFILIAL VARCHAR(4) NOT NULL, NRTAREFA INTEGER NOT NULL,"
    " NRPLATIVTARE INTEGER NOT NULL, NRVERSAO INTEGER NOT NULL, DSLOGIN VARCHAR(64) NOT NULL,"
    " DTALTERACAO REAL NOT NULL, NMCAMPO VARCHAR(20) NOT NULL, DSVALORANT VARCHAR(100),"
    " DSVALORNOVO VARCHAR(100), PRIMARY KEY (CDFILIAL, NRTAREFA, NRPLATIVTARE, NRVERSAO, NMCAMPO)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS VORUSUARIOPLANO (DSLOGIN VARCHAR(64) NOT NULL, CDFILIAL VARCHAR(4) NOT NULL,"
    " PRIMARY KEY (DSLOGIN, CDFILIAL))",
};

// Version 4 changes the PostgreSQL side only (what tells its servers that a lookup table
// changed: one SQLite database has one server, which reads its file); SQLite counts the version
// all the same, so that both databases of one program have one schema version.
inline constexpr std::array<std::string_view, 0> kSchemaV4 = {};

// The selections. Parameters: see the comment on each.

// ?1 branch
inline constexpr std::string_view kResp =
    "SELECT IDRESP, CDOPERADOR, NMOPERADOR FROM OPERADOR"
    " WHERE CDFILIAL = ?1 AND IDRESP = 'S' ORDER BY NMOPERADOR COLLATE VORNOME, CDOPERADOR";

// ?1 branch; ?2, ?4, ?6 "all" flags for job titles, teams, departments; ?3, ?5, ?7 the codes
// as JSON arrays.
#define VOR_SQLITE_RESP_FILTRO(TEAM_MATCH)                                                          \
    "SELECT O.IDRESP, O.CDOPERADOR, O.NMOPERADOR FROM OPERADOR O"                                   \
    " WHERE O.CDFILIAL = ?1 AND O.IDRESP = 'S'"                                                     \
    " AND (?2 OR O.CDCARGO IN (SELECT value FROM json_each(?3)))"                                  \
    " AND (?4 OR " TEAM_MATCH ")"                                                                   \
    " AND (?6 OR O.CDDEPTO IN (SELECT value FROM json_each(?7)))"                                  \
    " ORDER BY O.NMOPERADOR COLLATE VORNOME, O.CDOPERADOR"
inline constexpr std::string_view kRespFiltroVor =
    VOR_SQLITE_RESP_FILTRO("O.CDEQUIPETRAB IN (SELECT value FROM json_each(?5))");
inline constexpr std::string_view kRespFiltroKal = VOR_SQLITE_RESP_FILTRO(
    "O.CDEQUIPETRAB IN (SELECT value FROM json_each(?5))"
    " OR EXISTS (SELECT 1 FROM EQUIPEOPER M WHERE M.CDOPERADOR = O.CDOPERADOR"
    " AND M.CDEQUIPETRAB IN (SELECT value FROM json_each(?5)))");
#undef VOR_SQLITE_RESP_FILTRO

// ?1 branch, ?2 operator, ?3..?6 situations (empty matches nothing), ?7 period start, ?8 end.
inline constexpr std::string_view kAtividade =
    "SELECT A.NRTAREFA, A.NRPLATIVTARE, P.NMPROCESSO, A.CDFILIAL, A.DTINPATIVTAR, A.DTFIPATIVTAR,"
    " A.IDSITATIVTAR, A.DTCONATIVTAR, A.NRREPETATIV, I.CDPROJETO, J.NMPROJETO, T.CDITEMTRAB,"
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
    " WHERE A.CDFILIAL = ?1 AND A.CDOPERRESP = ?2 AND A.IDSITATIVTAR IN (?3, ?4, ?5, ?6)"
    " AND A.DTINPATIVTAR <= ?8 AND A.DTFIPATIVTAR >= ?7"
    // An activity that ends at or after the start began at most the operator's longest span
    // before it. The second of slack covers the rounding of the difference of two dates; it
    // only admits rows that the end's test then drops.
    " AND A.DTINPATIVTAR >= ?7 - 1.0 / 86400 - (SELECT MAX(S.DTFIPATIVTAR - S.DTINPATIVTAR) FROM ATIVTAREFA S"
    " WHERE S.CDFILIAL = ?1 AND S.CDOPERRESP = ?2)"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";

// ?1 branch, ?2 operator, ?3 first day (inclusive), ?4 the day after the last (exclusive).
inline constexpr std::string_view kDiasAtividade =
    "SELECT A.NRPLATIVTARE, A.DTINPATIVTAR, A.NRTAREFA, P.NMPROCESSO, T.CDPROSPECT,"
    " T.DSREFETAREFA, R.NMFANTPROS, C.NMFANTCLIE"
    " FROM ATIVTAREFA A"
    " JOIN TAREFA T ON T.CDFILIAL = A.CDFILIAL AND T.NRTAREFA = A.NRTAREFA"
    " JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"
    " LEFT JOIN CLIENTE C ON C.CDCLIENTE = T.CDCLIENTE"
    " LEFT JOIN PROSPECT R ON R.CDPROSPECT = T.CDPROSPECT"
    " WHERE A.CDFILIAL = ?1 AND A.CDOPERRESP = ?2"
    " AND A.DTINPATIVTAR >= ?3 AND A.DTINPATIVTAR < ?4"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";

// ?1 branch, ?2 operator, ?3..?6 situations. Dates are never before the epoch, so truncation
// is the floor. Day by day: each step seeks the first activity from the next midnight on, so
// the cost follows the days listed, not the activities of the operator's whole history.
#define VOR_SQLITE_FIRST_DAY(FROM)                                                                  \
    "SELECT CAST(MIN(A.DTINPATIVTAR) AS INTEGER) FROM ATIVTAREFA A"                                 \
    " WHERE A.CDFILIAL = ?1 AND A.CDOPERRESP = ?2 AND A.IDSITATIVTAR IN (?3, ?4, ?5, ?6)" FROM
inline constexpr std::string_view kAtiviGeral =
    "WITH RECURSIVE D(DIA) AS (" VOR_SQLITE_FIRST_DAY("")
    " UNION ALL SELECT (" VOR_SQLITE_FIRST_DAY(" AND A.DTINPATIVTAR >= D.DIA + 1") ")"
    " FROM D WHERE D.DIA IS NOT NULL)"
    " SELECT DIA FROM D WHERE DIA IS NOT NULL ORDER BY DIA";
#undef VOR_SQLITE_FIRST_DAY

inline constexpr std::string_view kCountOperators = "SELECT COUNT(*) FROM OPERADOR";

// Loading: emptied children first, filled parents first.
inline constexpr std::array<std::string_view, 15> kDeleteAll = {
    "DELETE FROM HISTATIVTAREFA", "DELETE FROM ATIVTAREFA", "DELETE FROM TAREFA",   "DELETE FROM PROCESSO",
    "DELETE FROM ITEMTRAB",   "DELETE FROM PROJETO",  "DELETE FROM PROSPECT",
    "DELETE FROM CLIENTE",    "DELETE FROM MUNICIPIO", "DELETE FROM EQUIPEOPER",
    "DELETE FROM OPERADOR",   "DELETE FROM CARGO",    "DELETE FROM EQUIPETRAB",
    "DELETE FROM DEPARTAMENTO", "DELETE FROM FILIAL",
};

// One INSERT per table, in the order of the Table enumeration (Tables.h), columns in the order
// of that table's column list there.
inline constexpr std::array<std::string_view, 14> kInsert = {
    "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?1, ?2)",
    "INSERT INTO DEPARTAMENTO (CDDEPTO, NMDEPTO) VALUES (?1, ?2)",
    "INSERT INTO EQUIPETRAB (CDEQUIPETRAB, NMEQUIPETRAB) VALUES (?1, ?2)",
    "INSERT INTO CARGO (CDCARGO, NMCARGO) VALUES (?1, ?2)",
    "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDRESP, CDDEPTO, CDEQUIPETRAB, CDCARGO)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "INSERT INTO EQUIPEOPER (CDOPERADOR, CDEQUIPETRAB) VALUES (?1, ?2)",
    "INSERT INTO MUNICIPIO (CDMUNICIPIO, NMMUNICIPIO, SGUF) VALUES (?1, ?2, ?3)",
    "INSERT INTO CLIENTE (CDCLIENTE, NMFANTCLIE, NMRAZAOCLIE, CDMUNICIPIO) VALUES (?1, ?2, ?3, ?4)",
    "INSERT INTO PROSPECT (CDPROSPECT, NMFANTPROS, CDMUNICIPIO) VALUES (?1, ?2, ?3)",
    "INSERT INTO PROJETO (CDPROJETO, NMPROJETO, CDCLIENTE) VALUES (?1, ?2, ?3)",
    "INSERT INTO ITEMTRAB (CDITEMTRAB, NMITEMTRAB, CDPROJETO) VALUES (?1, ?2, ?3)",
    "INSERT INTO PROCESSO (CDPROCESSO, NMPROCESSO) VALUES (?1, ?2)",
    "INSERT INTO TAREFA (CDFILIAL, NRTAREFA, DSREFETAREFA, CDITEMTRAB, CDCLIENTE, CDPROSPECT,"
    " CDFORNECED) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "INSERT INTO ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP, IDSITATIVTAR,"
    " DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRREPETATIV)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
};
// Any row whose reference finds no parent; the loader runs it before it commits.
inline constexpr std::string_view kForeignKeyCheck = "PRAGMA foreign_key_check";

// Fresh statistics after a bulk load, so the planner picks the activity index at once.
inline constexpr std::string_view kAnalyze = "ANALYZE";

}  // namespace vor::db::sqlite_sql
