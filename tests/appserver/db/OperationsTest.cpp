// The administrator's commands on both databases: schema migration and the read-only role,
// the import of the company's CSV files, and the online backup of an SQLite file.
#include "Backends.h"

#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/Export.h"
#include "appserver/db/Import.h"
#include "appserver/db/Schema.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vor::db::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const fs::path kSample = fs::path(VOR_SOURCE_DIR) / "deploy" / "sample-data";

std::string count(const std::string& url, const char* table) {
    return plainQuery(url, std::string("SELECT COUNT(*) FROM ") + table).at(0).at(0);
}

void execRaw(const std::string& url, const std::string& sql) {
    if (url.starts_with("sqlite:")) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(raw);
        return;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQexec(conn, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
}

// A copy of the sample set in a folder of the test's own, to spoil one file of.
class SampleCopy {
public:
    SampleCopy() { fs::copy(kSample, m_dir.path()); }
    [[nodiscard]] std::string path() const { return m_dir.path().string(); }
    void write(const std::string& file, const std::string& text) const {
        std::ofstream(m_dir.path() / file, std::ios::binary) << text;
    }

private:
    testsupport::TempDir m_dir{"vorimport-"};
};

class Operations : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !testsupport::postgresAvailable())
            GTEST_SKIP() << "PostgreSQL is not installed";
    }
    std::string fresh(const std::string& name) { return freshDatabaseUrl(GetParam(), name); }
};

// migrate creates the schema on an empty database, and a second run finds nothing to do.
TEST_P(Operations, MigrateCreatesTheSchemaOnceAndIsSafeToRerun) {
    const std::string url = fresh("migrate_rerun");
    const SchemaChange first = migrateDatabase(url);
    EXPECT_EQ(first.before, 0);
    EXPECT_EQ(first.after, schemaVersion());
    const SchemaChange second = migrateDatabase(url);
    EXPECT_EQ(second.before, schemaVersion());
    EXPECT_EQ(second.after, schemaVersion());
    EXPECT_EQ(plainQuery(url, "SELECT NRVERSAO FROM SCHEMAVERSAO"), (Rows{{std::to_string(schemaVersion())}}));
    EXPECT_EQ(count(url, "ATIVTAREFA"), "0");
}

// A database of a newer program is refused by migrate and left as it was.
TEST_P(Operations, MigrateRefusesANewerSchema) {
    const std::string url = fresh("migrate_newer");
    (void)migrateDatabase(url);
    execRaw(url, "INSERT INTO SCHEMAVERSAO VALUES (99)");
    try {
        (void)migrateDatabase(url);
        FAIL() << "a newer schema was migrated";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this program"), std::string::npos) << e.what();
    }
    EXPECT_EQ(plainQuery(url, "SELECT MAX(NRVERSAO) FROM SCHEMAVERSAO"), (Rows{{"99"}}));
}

// On PostgreSQL the server only checks the schema: one that migrate has not made yet is an
// error that says what to run.
TEST_P(Operations, ServerOnPostgresqlLeavesTheSchemaToMigrate) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "SQLite creates its schema when it is served";
    const std::string url = fresh("serve_unmigrated");
    try {
        (void)openDatabase(url);
        FAIL() << "served a database without a schema";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("run vorserver migrate"), std::string::npos) << e.what();
    }
    EXPECT_EQ(plainQuery(url, "SELECT to_regclass('operador') IS NULL"), (Rows{{"t"}}));
}

// The serving role gets reading and nothing else; the server serves with it.
TEST_P(Operations, ReadOnlyRoleServesAndCannotWrite) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "an SQLite file has no roles";
    const std::string url = fresh("readonly_role");
    execRaw(url, "DO $$ BEGIN CREATE ROLE vorreader LOGIN PASSWORD 'reader-pw'; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    (void)migrateDatabase(url);
    grantReadOnly(url, "vorreader");
    (void)importFolder(url, kSample.string());
    // Same server and database, the reader's name and password.
    const std::string reader = "postgresql://vorreader:reader-pw@" + url.substr(url.find('@') + 1);
    auto db = openDatabase(reader, 1);
    EXPECT_EQ(db->resp("0001").rowCount(), 2u);
    EXPECT_EQ(db->lookup(Lookup::Departments).rowCount(), 3u);
    EXPECT_THROW(plainQuery(reader, "INSERT INTO CARGO VALUES ('X', 'Y') RETURNING CDCARGO"), std::runtime_error);
    EXPECT_THROW(grantReadOnly(url, "no_such_role"), DatabaseError);
    EXPECT_THROW(grantReadOnly(freshDatabaseUrl(Backend::Sqlite, "no_roles"), "vorreader"), std::invalid_argument);
}

// The sample set goes in whole, and the server answers from it: accents, quoted commas and
// doubled quotes as written in the files.
TEST_P(Operations, ImportLoadsEveryFile) {
    const std::string url = fresh("import_sample");
    const ImportReport report = importFolder(url, kSample.string());
    EXPECT_EQ(report.files, kTableCount);
    EXPECT_EQ(count(url, "ATIVTAREFA"), "4");
    EXPECT_EQ(plainQuery(url, "SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = 'JSOUZA'"), (Rows{{"Souza, João"}}));
    EXPECT_EQ(plainQuery(url, "SELECT DSREFETAREFA FROM TAREFA WHERE NRTAREFA = 2001"), (Rows{{"Treinamento \"básico\""}}));
    EXPECT_EQ(plainQuery(url, "SELECT CDEQUIPETRAB FROM OPERADOR WHERE CDOPERADOR = 'PLIMA'"), (Rows{{"NULL"}}));
    auto db = openDatabase(url, 1);
    const wire::Packet resp = db->resp("0001");
    ASSERT_EQ(resp.rowCount(), 2u);  // PLIMA is not responsible
    EXPECT_EQ(resp.text(0, 1), "MSILVA");
    const double jan2027 = 46398;  // 11 January 2027
    const wire::Packet day = db->atividade("0001", "MSILVA      ", {"P", "A", "", ""}, jan2027, jan2027 + 2);
    ASSERT_EQ(day.rowCount(), 2u);
    EXPECT_EQ(day.number(0, static_cast<std::size_t>(day.fieldIndex("DTINPATIVTAR"))), jan2027 + 8.5 / 24);
}

// Exporting writes every table the import takes as its CSV file; importing those into an empty
// database and exporting again gives the same files byte for byte, on either database, and
// both databases write the same files for the same rows.
TEST_P(Operations, ExportImportExportGivesTheSameFiles) {
    const std::string url = fresh("export_source");
    fillDemoData(url, {7, 1500});
    testsupport::TempDir dir("vorexport-");
    const auto first = dir.path() / "first", second = dir.path() / "second";
    const ExportReport report = exportFolder(url, first.string());
    EXPECT_EQ(report.files, kTableCount);
    EXPECT_GT(report.rows, 1500u);
    const std::string copy = fresh("export_copy");
    (void)importFolder(copy, first.string());
    (void)exportFolder(copy, second.string());
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(read(entry.path()), read(second / entry.path().filename()));
        ++files;
    }
    EXPECT_EQ(files, kTableCount);
    const std::string head = read(first / "ativtarefa.csv").substr(0, 200);
    EXPECT_TRUE(head.starts_with("CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,"
                                 "DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"))
        << head;
    // The same rows on the other database give the same bytes.
    if (GetParam() == Backend::Postgres) {
        const std::string lite = freshDatabaseUrl(Backend::Sqlite, "export_pg_twin");
        (void)importFolder(lite, first.string());
        const auto third = dir.path() / "third";
        (void)exportFolder(lite, third.string());
        for (const auto& entry : std::filesystem::directory_iterator(first))
            EXPECT_EQ(read(entry.path()), read(third / entry.path().filename())) << entry.path().filename().string();
    }
}

// Importing the same files again changes nothing; a changed row updates the row of its key.
TEST_P(Operations, ReimportUpdatesRatherThanDuplicates) {
    const std::string url = fresh("import_again");
    SampleCopy files;
    (void)importFolder(url, files.path());
    (void)importFolder(url, files.path());
    EXPECT_EQ(count(url, "OPERADOR"), "4");
    EXPECT_EQ(count(url, "EQUIPEOPER"), "3");
    EXPECT_EQ(count(url, "ATIVTAREFA"), "4");
    files.write("operador.csv", "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\n"
                                "MSILVA,Maria Silva Santos,0001,N,ADM,,GER\nNOVO,Operador Novo,0002,S,,,\n");
    // A planned start moved: on SQLite it is part of how activities are stored.
    files.write("ativtarefa.csv",
                "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"
                "0001,1001,1,VIS,JSOUZA,C,2027-01-10 07:00,2027-01-11 12:00,2027-01-11 12:00,\n");
    (void)importFolder(url, files.path());
    EXPECT_EQ(count(url, "OPERADOR"), "5");
    EXPECT_EQ(count(url, "ATIVTAREFA"), "4");
    auto db = openDatabase(url, 1);
    const double jan10 = 46397;
    const wire::Packet moved = db->atividade("0001", "JSOUZA", {"", "", "", "C"}, jan10, jan10 + 1);
    ASSERT_EQ(moved.rowCount(), 1u);
    EXPECT_EQ(moved.number(0, static_cast<std::size_t>(moved.fieldIndex("DTINPATIVTAR"))), jan10 + 7.0 / 24);
    EXPECT_EQ(db->atividade("0001", "MSILVA", {"P", "", "", ""}, jan10, jan10 + 5).rowCount(), 0u);
    EXPECT_EQ(plainQuery(url, "SELECT NMOPERADOR, IDRESP, CDDEPTO, CDEQUIPETRAB FROM OPERADOR WHERE CDOPERADOR = 'MSILVA'"),
              (Rows{{"Maria Silva Santos", "N", "ADM", "NULL"}}));
}

// A bad row anywhere is reported with its file, line and reason, and nothing of any file is
// written, not even of the files before it.
TEST_P(Operations, BadRowIsReportedAndNothingIsImported) {
    const std::string url = fresh("import_bad");
    (void)importFolder(url, kSample.string());
    const struct {
        const char* file;
        std::string text;
        const char* message;
    } cases[] = {
        {"cargo.csv", "CDCARGO,NMCARGO\nDIR,Diretor\nTOOLONG,Cargo\n", "cargo.csv:3: CDCARGO is longer than 4 characters"},
        {"cargo.csv", "CDCARGO,NOME\nDIR,Diretor\n", "cargo.csv:1: no column NOME in CARGO"},
        {"cargo.csv", "CDCARGO\nDIR\n", "cargo.csv:1: column NMCARGO is missing from the first line"},
        {"cargo.csv", "CDCARGO,NMCARGO\nDIR,Diretor,extra\n", "cargo.csv:2: 3 values where the first line names 2"},
        {"cargo.csv", "CDCARGO,NMCARGO\n,Sem código\n", "cargo.csv:2: CDCARGO is required"},
        {"cargo.csv", "CDCARGO,NMCARGO\nDIR,\"Diretor\n", "cargo.csv:2: a quoted value is not closed"},
        {"cargo.csv", "CDCARGO,NMCARGO\nDIR,Diretor\nDIR,Outro\n", "cargo.csv:3: the key of this row is on an earlier line too"},
        {"cargo.csv", "CDCARGO,NMCARGO\nDIR,Diretor \xE9\n", "cargo.csv:2: not UTF-8 text"},
        {"operador.csv", "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\nX,Y,0001,s,,,\n",
         "operador.csv:2: IDRESP must be S or N"},
        {"municipio.csv", "CDMUNICIPIO,NMMUNICIPIO,SGUF\n12a,Lugar,SP\n", "municipio.csv:2: CDMUNICIPIO must be a whole number"},
        {"ativtarefa.csv",
         "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"
         "0001,1001,9,VIS,MSILVA,P,2027-02-30 08:00,2027-03-01 09:00,,\n",
         "ativtarefa.csv:2: DTINPATIVTAR must be a date YYYY-MM-DD or a date and time YYYY-MM-DD HH:MM[:SS]"},
        {"ativtarefa.csv",
         "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"
         "0001,1001,9,VIS,MSILVA,P,2027-03-01 10:00,2027-03-01 09:00,,\n",
         "ativtarefa.csv:2: DTFIPATIVTAR is before DTINPATIVTAR"},
        {"cargos.csv", "CDCARGO,NMCARGO\n", "cargos.csv: no table of that name"},
        // What PostgreSQL would refuse only at the load, without a file or a line.
        {"ativtarefa.csv",
         "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"
         "0001,1001,3000000000,VIS,MSILVA,P,2027-03-01 08:00,2027-03-01 09:00,,\n",
         "ativtarefa.csv:2: NRPLATIVTARE must be a whole number from -2147483648 to 2147483647"},
        {"municipio.csv", "CDMUNICIPIO,NMMUNICIPIO,SGUF\n-2147483649,Lugar,SP\n",
         "municipio.csv:2: CDMUNICIPIO must be a whole number from -2147483648 to 2147483647"},
        {"cargo.csv", std::string("CDCARGO,NMCARGO\nDIR,Dire\0tor\n", 29), "cargo.csv:2: NMCARGO holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (": " + c.text));
        SampleCopy files;
        // An earlier file changed too, to show that it is not written either.
        files.write("filial.csv", "CDFILIAL,NMFILIAL\n0001,Matriz renomeada\n0003,Filial nova\n");
        files.write(c.file, c.text);
        try {
            (void)importFolder(url, files.path());
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
        }
        EXPECT_EQ(plainQuery(url, "SELECT NMFILIAL FROM FILIAL ORDER BY CDFILIAL"), (Rows{{"Matriz São Paulo"}, {"Filial Campinas"}}));
        EXPECT_EQ(count(url, "CARGO"), "2");
    }
}

// A row may refer to rows of the files or of the database; one that refers to a row that is in
// neither is reported with its file and line, and nothing is imported.
TEST_P(Operations, ReferencesAreCheckedAgainstTheFilesAndTheDatabase) {
    const std::string url = fresh("import_reference");
    (void)importFolder(url, kSample.string());
    const std::string header =
        "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n";
    {
        // Tasks and operators that only the database holds.
        testsupport::TempDir alone("vorimport-");
        std::ofstream(alone.path() / "ativtarefa.csv") << header << "0001,1002,2,ATE,MSILVA,P,2027-01-20 09:00,2027-01-20 10:00,,\n";
        (void)importFolder(url, alone.path().string());
        EXPECT_EQ(count(url, "ATIVTAREFA"), "5");
    }
    const struct {
        const char* file;
        std::string text;
        const char* message;
    } cases[] = {
        {"operador.csv", "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\nNOVO,Novo,0001,S,,,\nOUTRO,Outro,0009,S,,,\n",
         "operador.csv:3: CDFILIAL 0009 is in neither filial.csv nor the database's FILIAL"},
        {"ativtarefa.csv", header + "0001,1002,3,ATE,MSILVA,P,2027-01-20 09:00,2027-01-20 10:00,,\n0001,999,1,ATE,MSILVA,P,2027-01-20 09:00,2027-01-20 10:00,,\n",
         "ativtarefa.csv:3: CDFILIAL, NRTAREFA 0001 999 is in neither tarefa.csv nor the database's TAREFA"},
        {"equipeoper.csv", "CDOPERADOR,CDEQUIPETRAB\nMSILVA,XYZ\n", "equipeoper.csv:2: CDEQUIPETRAB XYZ is in neither equipetrab.csv nor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SampleCopy files;
        files.write("filial.csv", "CDFILIAL,NMFILIAL\n0001,Matriz renomeada\n0002,Filial Campinas\n");
        files.write(c.file, c.text);
        try {
            (void)importFolder(url, files.path());
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message) << e.what();
        }
        EXPECT_EQ(count(url, "OPERADOR"), "4");
        EXPECT_EQ(count(url, "ATIVTAREFA"), "5");
        EXPECT_EQ(plainQuery(url, "SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'"), (Rows{{"Matriz São Paulo"}}));
    }
}

// --replace: rows that the replaced tables' files lack are deleted, children before parents,
// in the import's one transaction, and a dry run counts them without writing; the numbers of
// the largest tasks and activities still go in.
TEST_P(Operations, ReplaceDeletesWhatTheFilesLackAndADryRunOnlyCounts) {
    const std::string url = fresh("import_replace");
    (void)importFolder(url, kSample.string());
    SampleCopy files;
    // PLIMA, his team membership-free self, and one activity leave the company's system.
    files.write("operador.csv", "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\n"
                                "MSILVA,Maria Silva,0001,S,ENG,SUP,ANAL\nJSOUZA,\"Souza, João\",0001,S,COM,IMP,GER\n"
                                "ACOSTA,Ana Costa,0002,S,ENG,SUP,ANAL\n");
    files.write("ativtarefa.csv",
                "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,NRREPETATIV\n"
                "0001,1001,1,VIS,MSILVA,P,2027-01-11 08:30,2027-01-11 12:00,,\n"
                "0001,1002,1,VIS,JSOUZA,C,2027-01-05 09:00,2027-01-05 10:00,2027-01-05 10:05,\n"
                "0002,2001,1,ATE,ACOSTA,I,2027-01-13,2027-01-13 18:00,,1\n"
                "0002,2001,2147483647,ATE,ACOSTA,P,2027-01-14,2027-01-14 18:00,,\n");
    std::vector<std::string> lines;
    const auto collect = [&](const std::string& line) { lines.push_back(line); };
    ImportOptions options;
    options.replace = parseTableList("operador,ATIVTAREFA");
    options.dryRun = true;
    const ImportReport dry = importFolder(url, files.path(), collect, options);
    EXPECT_FALSE(dry.written);
    EXPECT_EQ(dry.deleted, 2u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OPERADOR: 3 rows in operador.csv, 1 to delete"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ATIVTAREFA: 4 rows in ativtarefa.csv, 1 to delete"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FILIAL: 2 rows in filial.csv"), lines.end());
    EXPECT_EQ(count(url, "OPERADOR"), "4");
    EXPECT_EQ(count(url, "ATIVTAREFA"), "4");

    options.dryRun = false;
    const ImportReport done = importFolder(url, files.path(), {}, options);
    EXPECT_TRUE(done.written);
    EXPECT_EQ(plainQuery(url, "SELECT CDOPERADOR FROM OPERADOR ORDER BY CDOPERADOR"), (Rows{{"ACOSTA"}, {"JSOUZA"}, {"MSILVA"}}));
    EXPECT_EQ(plainQuery(url, "SELECT CDFILIAL, NRTAREFA, NRPLATIVTARE FROM ATIVTAREFA ORDER BY 1, 2, 3"),
              (Rows{{"0001", "1001", "1"}, {"0001", "1002", "1"}, {"0002", "2001", "1"}, {"0002", "2001", "2147483647"}}));
    // Tables not replaced keep what the files lack.
    EXPECT_EQ(count(url, "EQUIPEOPER"), "3");
}

// A deletion that rows staying in the database still refer to is refused with those rows
// named; a file row referring to a row its replaced parent file lacks, with its file and line.
TEST_P(Operations, ReplaceRefusesDeletingWhatOtherRowsStillReferTo) {
    const std::string url = fresh("import_replace_refused");
    (void)importFolder(url, kSample.string());
    const std::string withoutSouza = "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\n"
                                     "MSILVA,Maria Silva,0001,S,ENG,SUP,ANAL\nPLIMA,Pedro Lima,0001,N,ADM,,ANAL\n"
                                     "ACOSTA,Ana Costa,0002,S,ENG,SUP,ANAL\n";
    ImportOptions options;
    options.replace = parseTableList("operador");
    {
        // The stored activity and membership of JSOUZA stay: the deletion is refused.
        testsupport::TempDir only("vorimport-");
        std::ofstream(only.path() / "operador.csv") << withoutSouza;
        try {
            (void)importFolder(url, only.path().string(), {}, options);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find("OPERADOR JSOUZA is not in operador.csv and would be deleted"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("JSOUZA IMP"), std::string::npos) << e.what();
        }
    }
    {
        SampleCopy files;
        files.write("operador.csv", withoutSouza);
        try {
            (void)importFolder(url, files.path(), {}, options);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_EQ(std::string(e.what()), "equipeoper.csv:4: CDOPERADOR JSOUZA is not in operador.csv, which replaces OPERADOR");
        }
    }
    {
        testsupport::TempDir none("vorimport-");
        std::ofstream(none.path() / "filial.csv") << "CDFILIAL,NMFILIAL\n0001,Matriz\n";
        EXPECT_THROW((void)importFolder(url, none.path().string(), {}, options), ImportError);
    }
    EXPECT_THROW((void)parseTableList("operadores"), ImportError);
    EXPECT_EQ(count(url, "OPERADOR"), "4");
    EXPECT_EQ(count(url, "ATIVTAREFA"), "4");
}

INSTANTIATE_TEST_SUITE_P(Backends, Operations, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// A backup made while the database is being read and written is a complete, consistent copy.
TEST(Backup, CopiesAnSqliteDatabaseWhileItIsServed) {
    const std::string url = freshDatabaseUrl(Backend::Sqlite, "backup_source");
    fillDemoData(url, {20240310, 3000});
    auto db = openDatabase(url, 2);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) (void)db->resp("0001");
    });
    std::thread writer([&] {
        // A writer beside the server: rows come and go while the copy is made.
        for (int i = 0; !done; ++i) execRaw(url, "UPDATE FILIAL SET NMFILIAL = 'Matriz " + std::to_string(i) + "' WHERE CDFILIAL = '0001'");
    });
    testsupport::TempDir dir("vorbackup-");
    const std::string target = (dir.path() / "copy.db").string();
    backupDatabase(url, target);
    done = true;
    reader.join();
    writer.join();
    const std::string copy = "sqlite:" + target;
    EXPECT_EQ(plainQuery(copy, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_EQ(count(copy, "ATIVTAREFA"), "3000");
    EXPECT_EQ(count(copy, "OPERADOR"), count(url, "OPERADOR"));
    EXPECT_FALSE(fs::exists(target + ".partial"));
    EXPECT_EQ(fs::status(target).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_THROW(backupDatabase("postgresql://localhost/vor00220", target), std::invalid_argument);
    // A target that cannot be written leaves nothing behind and says so.
    EXPECT_THROW(backupDatabase(url, (dir.path() / "no" / "such" / "folder.db").string()), DatabaseError);
}

}  // namespace
}  // namespace vor::db::test
