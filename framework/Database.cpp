#include "Database.h"

#include "Exceptions.h"
#include "Host.h"
#include "wire/Redact.h"

#include <libpq-fe.h>
#include <sqlite3.h>


namespace vor::fw {

std::string redactUrl(const std::string& url) { return wire::redactUrl(url); }

namespace {

class SqliteConnection : public DbConnection {
public:
    explicit SqliteConnection(std::string path) : m_path(std::move(path)) {
        if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError("não foi possível abrir o banco de dados local " + m_path + ": " + why);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~SqliteConnection() override { sqlite3_close(m_db); }

    wire::Packet select(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
            throw EDatabaseError(std::string("consulta ao banco de dados local falhou: ") + sqlite3_errmsg(m_db));
        const int columns = sqlite3_column_count(stmt);
        std::vector<wire::Field> fields;
        for (int i = 0; i < columns; ++i) fields.push_back({sqlite3_column_name(stmt, i), wire::FieldKind::String, 0});
        wire::Packet packet(std::move(fields));
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
                    packet.appendNull();
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    packet.appendText(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
                }
            }
            packet.endRow();
        }
        const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw EDatabaseError("consulta ao banco de dados local falhou: " + why);
        return packet;
    }

    std::string url() const override { return "sqlite:" + m_path; }

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

class PgConnection : public DbConnection {
public:
    explicit PgConnection(std::string url) : m_url(std::move(url)) { connect(); }
    ~PgConnection() override { PQfinish(m_conn); }

    wire::Packet select(const std::string& sql) override {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            PQreset(m_conn);
            if (PQstatus(m_conn) != CONNECTION_OK) throw EDatabaseError("banco de dados " + redactUrl(m_url) + " indisponível");
        }
        PGresult* res = PQexecParams(m_conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)
                                                                               : PQerrorMessage(m_conn);
            PQclear(res);
            throw EDatabaseError("consulta ao banco de dados falhou: " + why);
        }
        const int columns = PQnfields(res);
        std::vector<wire::Field> fields;
        for (int i = 0; i < columns; ++i) {
            std::string name = PQfname(res, i);
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            fields.push_back({name, wire::FieldKind::String, 0});
        }
        wire::Packet packet(std::move(fields));
        const int rows = PQntuples(res);
        packet.reserveRows(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < columns; ++i) {
                if (PQgetisnull(res, r, i))
                    packet.appendNull();
                else
                    packet.appendText(std::string_view(PQgetvalue(res, r, i), static_cast<std::size_t>(PQgetlength(res, r, i))));
            }
            packet.endRow();
        }
        PQclear(res);
        return packet;
    }

    std::string url() const override { return m_url; }

private:
    void connect() {
        m_conn = PQconnectdb(m_url.c_str());
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(m_conn);
            PQfinish(m_conn);
            m_conn = nullptr;
            throw EDatabaseError("não foi possível abrir o banco de dados " + redactUrl(m_url) + ": " + why);
        }
        PGresult* res = PQexec(m_conn, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        PQclear(res);
    }

    std::string m_url;
    PGconn* m_conn = nullptr;
};

}  // namespace

std::unique_ptr<DbConnection> openDbConnection(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteConnection>(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<PgConnection>(url);
    throw EDatabaseError("endereço de banco de dados não reconhecido: " + redactUrl(url) +
                         " (use sqlite:ARQUIVO ou postgresql://...)");
}

TADOIBQuery::TADOIBQuery(QObject* owner, const QString& name) : QObject(owner), m_query(this, name) {
    setObjectName(name);
}

void TADOIBQuery::Open() {
    if (Active()) return;
    wire::Packet rows = host().dtmDBGeral().select(SQL.join(QLatin1Char('\n')).toStdString());
    m_query.load(std::move(rows));
}

void TADOIBQuery::Close() { m_query.Close(); }

}  // namespace vor::fw
