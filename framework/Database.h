// The host's shared database connection (dtmDBGeral) and the read-only query component that
// runs on it. The connection is the application server's "dtmDBGeral" object: the desktop holds
// no database and no database credentials; the server runs the few statements it knows.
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
    // Runs one read-only statement and returns all of its rows. Throws EDatabaseError with the
    // server's or the database's message (never the data), ENetError when the server cannot be
    // reached.
    [[nodiscard]] virtual wire::Packet select(const std::string& sql) = 0;
};

// The shared connection through the application server at the host's WebURL and WebPort (read
// afresh at every opening, as the screens' connections do). Opens on the first select; a
// server that cannot be reached or has no dtmDBGeral object fails that select with ENetError.
[[nodiscard]] std::unique_ptr<DbConnection> openServerDbConnection();

// The URL with any password removed, for messages and logs.
[[nodiscard]] std::string redactUrl(const std::string& url);

// A query that runs its SQL on the host's shared connection. SQL_ORACLE and SQL_IB are the
// statement's variants for other database kinds, kept as stored; this host sends SQL, and the
// server runs it in its own database's dialect.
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
        QueryDataSet(TADOIBQuery* query, const QString& name) : TDataSet(query, name), m_owner(query) {}
        void load(wire::Packet packet) { replaceContent(std::move(packet)); }
        // The query's declared fields, wherever its rows come from: they title the pick lists.
        [[nodiscard]] const FieldDef* declaredField(const QString& name) const override;

    private:
        const TADOIBQuery* m_owner;
    };
    QueryDataSet m_query;
};

}  // namespace vor::fw
