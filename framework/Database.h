// The host's shared database connection (dtmDBGeral) and the read-only query component that
// runs on it. An SQLite file by default, PostgreSQL by URL. The screens only read from it.
#pragma once

#include "DataSet.h"
#include "wire/Packet.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <string>

namespace vor::fw {

class DbConnection {
public:
    virtual ~DbConnection() = default;
    // Runs one read-only statement and returns all of its rows, every column as text (null
    // stays null). Throws EDatabaseError with the database's message (never the data).
    [[nodiscard]] virtual wire::Packet select(const std::string& sql) = 0;
    [[nodiscard]] virtual std::string url() const = 0;
};

// Opens "sqlite:PATH" (read-only; the file must exist) or "postgresql://..." (a read-only
// session). Throws EDatabaseError when it cannot be opened, naming the database without its
// password.
[[nodiscard]] std::unique_ptr<DbConnection> openDbConnection(const std::string& url);

// The URL with any password removed, for messages and logs.
[[nodiscard]] std::string redactUrl(const std::string& url);

// A query that runs its SQL on the host's shared connection. SQL_ORACLE and SQL_IB are the
// statement's variants for other database kinds, kept as stored; this host runs SQL.
class TADOIBQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* owner = nullptr, const QString& name = {});

    QStringList SQL;
    QStringList SQL_ORACLE;
    QStringList SQL_IB;
    // Declared fields, for their display labels and sizes in pick lists.
    std::vector<FieldDef> Fields;

    // Runs SQL on host().dtmDBGeral() and loads the rows into Query. Throws when the
    // connection cannot be had or the statement fails; Query then keeps its previous rows.
    void Open();
    void Close();
    [[nodiscard]] bool Active() const { return m_query.Active(); }
    // The data set that a data source shows.
    [[nodiscard]] TDataSet* Query() { return &m_query; }

private:
    class QueryDataSet : public TDataSet {
    public:
        using TDataSet::TDataSet;
        void load(wire::Packet packet) { replaceContent(std::move(packet)); }
    };
    QueryDataSet m_query;
};

}  // namespace vor::fw
