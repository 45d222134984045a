// The statements of the activities (ActivityStore.h), for SQLite (?N, dates as REAL) and for
// PostgreSQL ($N, dates as TIMESTAMP(3)). Task and activity numbers are bound as integers.
#pragma once

#include <string_view>

namespace vor::db::activity_sql {

// The columns and joins of one activity with its task and the names shown; a city is the
// prospect's, else the client's.
#define VOR_ACTIVITY_ROW                                                                            \
    "SELECT A.CDFILIAL, A.NRTAREFA, A.NRPLATIVTARE, A.CDPROCESSO, P.NMPROCESSO, A.CDOPERRESP,"      \
    " O.NMOPERADOR, A.IDSITATIVTAR, A.DTINPATIVTAR, A.DTFIPATIVTAR, A.DTCONATIVTAR, A.NRREPETATIV," \
    " A.NRVERSAO, T.DSREFETAREFA, T.CDCLIENTE, C.NMFANTCLIE, T.CDPROSPECT, R.NMFANTPROS,"           \
    " COALESCE(M.NMMUNICIPIO, MC.NMMUNICIPIO), T.CDITEMTRAB, I.NMITEMTRAB, I.CDPROJETO,"            \
    " J.NMPROJETO, T.CDFORNECED"                                                                    \
    " FROM ATIVTAREFA A"                                                                            \
    " JOIN TAREFA T ON T.CDFILIAL = A.CDFILIAL AND T.NRTAREFA = A.NRTAREFA"                         \
    " JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"                                               \
    " JOIN OPERADOR O ON O.CDOPERADOR = A.CDOPERRESP"                                               \
    " LEFT JOIN ITEMTRAB I ON I.CDITEMTRAB = T.CDITEMTRAB"                                          \
    " LEFT JOIN PROJETO J ON J.CDPROJETO = I.CDPROJETO"                                             \
    " LEFT JOIN CLIENTE C ON C.CDCLIENTE = T.CDCLIENTE"                                             \
    " LEFT JOIN PROSPECT R ON R.CDPROSPECT = T.CDPROSPECT"                                          \
    " LEFT JOIN MUNICIPIO M ON M.CDMUNICIPIO = R.CDMUNICIPIO"                                       \
    " LEFT JOIN MUNICIPIO MC ON MC.CDMUNICIPIO = C.CDMUNICIPIO"

// Ends before the WHERE so that each database can append its own parameter style. A macro is
// needed because only literals join at compile time. The plain joins drop an activity whose
// process or operator has no row.
#define VOR_TASK_ACTIVITIES                                                                         \
    "SELECT A.NRTAREFA, A.NRPLATIVTARE, A.CDPROCESSO, P.NMPROCESSO, A.CDOPERRESP, O.NMOPERADOR,"    \
    " A.IDSITATIVTAR, A.DTINPATIVTAR, A.DTFIPATIVTAR, A.DTCONATIVTAR, A.NRVERSAO FROM ATIVTAREFA A"  \
    " JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO JOIN OPERADOR O ON O.CDOPERADOR = A.CDOPERRESP"

// The order is that of the parameters of kAddHistory and of the arguments of
// ActivityWrite::addHistory: key, version, login, time, field, old value, new value.
#define VOR_HISTORY_COLUMNS                                                                         \
    "CDFILIAL, NRTAREFA, NRPLATIVTARE, NRVERSAO, DSLOGIN, DTALTERACAO, NMCAMPO, DSVALORANT, DSVALORNOVO"

namespace sqlite {

// The code decides between processes of the same name, so the order stays the same from one call
// to the next.
inline constexpr std::string_view kProcessos =
    "SELECT CDPROCESSO, NMPROCESSO FROM PROCESSO ORDER BY NMPROCESSO, CDPROCESSO";
// ?1 branch, ?2 task, ?3 activity
inline constexpr std::string_view kAtividadeTarefa =
    VOR_ACTIVITY_ROW " WHERE A.CDFILIAL = ?1 AND A.NRTAREFA = ?2 AND A.NRPLATIVTARE = ?3";
// ?1 branch, ?2 task
inline constexpr std::string_view kAtividadesTarefa =
    VOR_TASK_ACTIVITIES " WHERE A.CDFILIAL = ?1 AND A.NRTAREFA = ?2 ORDER BY A.NRPLATIVTARE";
// ?1 branch, ?2 operator, ?3 start, ?4 end, ?5 task and ?6 activity left out (0: none). The
// planned start is bounded from below by the operator's longest span, as in the day list.
inline constexpr std::string_view kSobreposicoes =
    "SELECT A.NRTAREFA, A.NRPLATIVTARE, P.NMPROCESSO, A.IDSITATIVTAR, A.DTINPATIVTAR, A.DTFIPATIVTAR"
    " FROM ATIVTAREFA A JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"
    " WHERE A.CDFILIAL = ?1 AND A.CDOPERRESP = ?2 AND A.DTINPATIVTAR < ?4 AND A.DTFIPATIVTAR > ?3"
    " AND A.DTINPATIVTAR >= ?3 - 1.0 / 86400 - (SELECT MAX(S.DTFIPATIVTAR - S.DTINPATIVTAR) FROM ATIVTAREFA S"
    " WHERE S.CDFILIAL = ?1 AND S.CDOPERRESP = ?2)"
    " AND A.IDSITATIVTAR <> 'C' AND NOT (A.NRTAREFA = ?5 AND A.NRPLATIVTARE = ?6)"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";
// Within a version the rows go by field name, not in the order of kHistoryFields: CDOPERRESP comes
// before CDPROCESSO.
inline constexpr std::string_view kHistorico =
    "SELECT NRVERSAO, DTALTERACAO, DSLOGIN, NMCAMPO, DSVALORANT, DSVALORNOVO FROM HISTATIVTAREFA"
    " WHERE CDFILIAL = ?1 AND NRTAREFA = ?2 AND NRPLATIVTARE = ?3 ORDER BY NRVERSAO DESC, NMCAMPO";

// Only tells whether the task exists. This namespace has no lock statement, as SQLite lets just
// one write transaction run at a time.
inline constexpr std::string_view kTaskExists = "SELECT 1 FROM TAREFA WHERE CDFILIAL = ?1 AND NRTAREFA = ?2";
// The columns follow the members of StoredActivity. DTCONATIVTAR is NULL for an activity without a
// conclusion date, which stands for an empty concluded.
inline constexpr std::string_view kCurrent =
    "SELECT CDPROCESSO, CDOPERRESP, IDSITATIVTAR, DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRVERSAO"
    " FROM ATIVTAREFA WHERE CDFILIAL = ?1 AND NRTAREFA = ?2 AND NRPLATIVTARE = ?3";
// Matches the code exactly; saveActivity has trimmed it beforehand and does not ask for an empty
// one.
inline constexpr std::string_view kProcessExists = "SELECT 1 FROM PROCESSO WHERE CDPROCESSO = ?1";
// The pair ActivityWrite::operatorOf answers: the operator's branch, which must be the activity's
// own, and whether the operator may be responsible.
inline constexpr std::string_view kOperator = "SELECT CDFILIAL, IDRESP FROM OPERADOR WHERE CDOPERADOR = ?1";
// MAX over no rows is NULL, which COALESCE turns into 0, so a task's first activity is 1. With 1,
// 2 and 5 stored the next is 6; gaps are not filled.
inline constexpr std::string_view kNextActivity =
    "SELECT COALESCE(MAX(NRPLATIVTARE), 0) + 1 FROM ATIVTAREFA WHERE CDFILIAL = ?1 AND NRTAREFA = ?2";
// ?1..?3 key, ?4 process, ?5 responsible, ?6 situation, ?7 start, ?8 end, ?9 concluded
inline constexpr std::string_view kInsert =
    "INSERT INTO ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP, IDSITATIVTAR,"
    " DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRVERSAO) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1)";
// As kInsert, ?10 the version read: the check is part of the write.
inline constexpr std::string_view kUpdate =
    "UPDATE ATIVTAREFA SET CDPROCESSO = ?4, CDOPERRESP = ?5, IDSITATIVTAR = ?6, DTINPATIVTAR = ?7,"
    " DTFIPATIVTAR = ?8, DTCONATIVTAR = ?9, NRVERSAO = ?10 + 1"
    " WHERE CDFILIAL = ?1 AND NRTAREFA = ?2 AND NRPLATIVTARE = ?3 AND NRVERSAO = ?10 RETURNING NRVERSAO";
// Runs once for each recorded field, so one save can add several rows with the same version, login
// and time.
inline constexpr std::string_view kAddHistory =
    "INSERT INTO HISTATIVTAREFA (" VOR_HISTORY_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// Goes by version and not by time, so differing clocks of the instances do not matter. The rows of
// one version share login and time, so whichever of them LIMIT 1 takes gives the same answer.
inline constexpr std::string_view kLastChange =
    "SELECT DSLOGIN, DTALTERACAO FROM HISTATIVTAREFA WHERE CDFILIAL = ?1 AND NRTAREFA = ?2"
    " AND NRPLATIVTARE = ?3 ORDER BY NRVERSAO DESC LIMIT 1";

}  // namespace sqlite

namespace postgres {

// Takes no parameters, so the text is the same as for SQLite.
inline constexpr std::string_view kProcessos =
    "SELECT CDPROCESSO, NMPROCESSO FROM PROCESSO ORDER BY NMPROCESSO, CDPROCESSO";
// The casts fix each parameter's type instead of leaving it to the server to infer: the task is a
// bigint, the activity an integer.
inline constexpr std::string_view kAtividadeTarefa =
    VOR_ACTIVITY_ROW " WHERE A.CDFILIAL = $1::varchar AND A.NRTAREFA = $2::bigint AND A.NRPLATIVTARE = $3::integer";
// Ordered by the activity's number, which is a number column here and so puts 2 before 10.
inline constexpr std::string_view kAtividadesTarefa =
    VOR_TASK_ACTIVITIES " WHERE A.CDFILIAL = $1::varchar AND A.NRTAREFA = $2::bigint ORDER BY A.NRPLATIVTARE";
// An overlapping activity ends after $3, so it cannot start earlier than $3 less the operator's
// longest span: with a longest span of 3 days and a period from day 10, nothing before day 7
// matters. An operator without activities gives a NULL bound and no rows. Timestamps subtract
// exactly, so the second of slack that SQLite's REAL dates get is not needed. Both comparisons are
// strict: 8:00 to 10:00 does not overlap 10:00 to 12:00.
inline constexpr std::string_view kSobreposicoes =
    "SELECT A.NRTAREFA, A.NRPLATIVTARE, P.NMPROCESSO, A.IDSITATIVTAR, A.DTINPATIVTAR, A.DTFIPATIVTAR"
    " FROM ATIVTAREFA A JOIN PROCESSO P ON P.CDPROCESSO = A.CDPROCESSO"
    " WHERE A.CDFILIAL = $1::varchar AND A.CDOPERRESP = $2::varchar"
    " AND A.DTINPATIVTAR < $4::timestamp AND A.DTFIPATIVTAR > $3::timestamp"
    " AND A.DTINPATIVTAR >= $3::timestamp - (SELECT MAX(S.DTFIPATIVTAR - S.DTINPATIVTAR) FROM ATIVTAREFA S"
    " WHERE S.CDFILIAL = $1::varchar AND S.CDOPERRESP = $2::varchar)"
    " AND A.IDSITATIVTAR <> 'C' AND NOT (A.NRTAREFA = $5::bigint AND A.NRPLATIVTARE = $6::integer)"
    " ORDER BY A.DTINPATIVTAR, A.NRTAREFA, A.NRPLATIVTARE";
// Must select the same columns in the same order as the SQLite statement, since historicoPacket
// describes both.
inline constexpr std::string_view kHistorico =
    "SELECT NRVERSAO, DTALTERACAO, DSLOGIN, NMCAMPO, DSVALORANT, DSVALORNOVO FROM HISTATIVTAREFA"
    " WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint AND NRPLATIVTARE = $3::integer"
    " ORDER BY NRVERSAO DESC, NMCAMPO";

// Also serialises the numbering of the task's new activities between instances, with no right
// on the task's row needed.
inline constexpr std::string_view kLockTask =
    "SELECT pg_advisory_xact_lock(hashtextextended($1::varchar || '/' || $2::bigint::text, 220300))";
// Needed besides kLockTask, which locks a hash of the key and succeeds whether or not the task
// exists.
inline constexpr std::string_view kTaskExists =
    "SELECT 1 FROM TAREFA WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint";
// FOR UPDATE holds the row until the transaction ends, so a second save of the same activity waits
// here and cannot change it between this read and the update.
inline constexpr std::string_view kCurrent =
    "SELECT CDPROCESSO, CDOPERRESP, IDSITATIVTAR, DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRVERSAO"
    " FROM ATIVTAREFA WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint AND NRPLATIVTARE = $3::integer"
    " FOR UPDATE";
inline constexpr std::string_view kProcessExists = "SELECT 1 FROM PROCESSO WHERE CDPROCESSO = $1::varchar";
// Reads without a lock: the operator's row is only checked, never written, by a save.
inline constexpr std::string_view kOperator =
    "SELECT CDFILIAL, IDRESP FROM OPERADOR WHERE CDOPERADOR = $1::varchar";
// Relies on the lock of kLockTask being held: a transaction does not see another's uncommitted
// insert, so without it two saves could both read 4 as the highest number and both take 5.
inline constexpr std::string_view kNextActivity =
    "SELECT COALESCE(MAX(NRPLATIVTARE), 0) + 1 FROM ATIVTAREFA WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint";
// The literal 1 is the version saveActivity reports for a new activity, so the two must change
// together. $9 is NULL when there is no conclusion date. NRREPETATIV is not named and gets the
// column's default.
inline constexpr std::string_view kInsert =
    "INSERT INTO ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP, IDSITATIVTAR,"
    " DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR, NRVERSAO) VALUES ($1::varchar, $2::bigint, $3::integer,"
    " $4::varchar, $5::varchar, $6::char(1), $7::timestamp, $8::timestamp, $9::timestamp, 1)";
// $10 serves twice, as the version that must still be stored and as the base of the new one. With
// 3 read and 3 stored the row becomes 4 and RETURNING gives one row; with 4 already stored nothing
// matches, no row comes back, and saveActivity refuses the save as changed.
inline constexpr std::string_view kUpdate =
    "UPDATE ATIVTAREFA SET CDPROCESSO = $4::varchar, CDOPERRESP = $5::varchar, IDSITATIVTAR = $6::char(1),"
    " DTINPATIVTAR = $7::timestamp, DTFIPATIVTAR = $8::timestamp, DTCONATIVTAR = $9::timestamp,"
    " NRVERSAO = $10::integer + 1"
    " WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint AND NRPLATIVTARE = $3::integer"
    " AND NRVERSAO = $10::integer RETURNING NRVERSAO";
// Parameters in the order of VOR_HISTORY_COLUMNS. The old and new values are text for every field,
// dates included, as historyValue writes them.
inline constexpr std::string_view kAddHistory =
    "INSERT INTO HISTATIVTAREFA (" VOR_HISTORY_COLUMNS ") VALUES ($1::varchar, $2::bigint, $3::integer,"
    " $4::integer, $5::varchar, $6::timestamp, $7::varchar, $8::varchar, $9::varchar)";
// Asked only after a save lost to another, to name the user and time in the refusal; no row is a
// valid answer there.
inline constexpr std::string_view kLastChange =
    "SELECT DSLOGIN, DTALTERACAO FROM HISTATIVTAREFA WHERE CDFILIAL = $1::varchar AND NRTAREFA = $2::bigint"
    " AND NRPLATIVTARE = $3::integer ORDER BY NRVERSAO DESC LIMIT 1";

}  // namespace postgres

#undef VOR_ACTIVITY_ROW
#undef VOR_TASK_ACTIVITIES
#undef VOR_HISTORY_COLUMNS

}  // namespace vor::db::activity_sql
