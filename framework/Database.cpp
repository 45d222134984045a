/*
 * Sends SQL text to the application server and keeps the returned rows in a data set. A query's
 * Open calls select on the host's shared connection, which opens its link, makes one remote call
 * and turns a failure reply into EDatabaseError.
 */
#include "Database.h"

#include "Exceptions.h"
#include "Host.h"
#include "NetConnection.h"
#include "ServerFailures.h"
#include "wire/Redact.h"

namespace vor::fw {

std::string redactUrl(const std::string& url) { return wire::redactUrl(url); }

namespace {

// The application server's name for the host's shared data module, and its one method.
const QString kLookupObject = QStringLiteral("dtmDBGeral");
const QString kLookupMethod = QStringLiteral("Select");

class ServerDbConnection : public DbConnection {
public:
    ServerDbConnection() {
        m_net.ServerName = kLookupObject;
        // Capturing this is sound because m_net, which holds the handler, is a member of the same
        // object.
        m_net.BeforeConnect.connect([this](QObject*) {
            m_net.Host = host().WebURL();
            m_net.Port = host().WebPort();
        });
    }

    wire::Packet select(const std::string& sql) override {
        m_net.Open();
        wire::Response response = m_net.Call(kLookupMethod, {wire::Argument::string(sql)});
        if (auto* ok = std::get_if<wire::OkResult>(&response)) return std::move(ok->packet);
        if (auto* failed = std::get_if<wire::FailedResult>(&response)) throw EDatabaseError(failureText(*failed));
        throw EDatabaseError(failureText(std::get<wire::RpcError>(response)));
    }

private:
    TNetConnection m_net;
};

}  // namespace

std::unique_ptr<DbConnection> openServerDbConnection() { return std::make_unique<ServerDbConnection>(); }

TADOIBQuery::TADOIBQuery(QObject* owner, const QString& name) : QObject(owner), m_query(this, name) {
    setObjectName(name);
}

void TADOIBQuery::Open() {
    // While open, changes to SQL have no effect until Close and another Open.
    if (Active()) return;
    // The newline keeps words of adjacent lines apart: "SELECT A" and "FROM T" never become
    // "AFROM".
    wire::Packet rows = host().dtmDBGeral().select(SQL.join(QLatin1Char('\n')).toStdString());
    m_query.load(std::move(rows));
}

void TADOIBQuery::Close() { m_query.Close(); }

const FieldDef* TADOIBQuery::QueryDataSet::declaredField(const QString& name) const {
    // Names match case-sensitively and the first duplicate wins; the pointer refers into Fields,
    // so resizing that vector can invalidate it.
    for (const FieldDef& def : m_owner->Fields)
        if (def.name == name) return &def;
    return nullptr;
}

}  // namespace vor::fw
