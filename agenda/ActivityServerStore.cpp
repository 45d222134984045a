/*
 * Reads one activity from the application server and sends its new period back, through a remote
 * object bound to a connection of this store. read() turns the first row of the answer into a
 * StoredActivity, and save() returns that record with the new start and end beside it, so the
 * version that was read travels with the write. Both call ensureOpen() first, so the connection is
 * opened by the first call that finds it closed.
 */
#include "ActivityServerStore.h"

#include "framework/Exceptions.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "screens/common/Text.h"
#include "wire/ActivityMethods.h"

namespace vor::agenda {

using screens::utf8;

namespace {

// A missing column and a null value both give a null string, so callers cannot tell them apart.
// The caller must know that row 0 exists.
QString text(const wire::Packet& p, const char* field) {
    const int column = p.fieldIndex(field);
    if (column < 0 || p.isNull(0, static_cast<std::size_t>(column))) return {};
    return QString::fromStdString(std::string(p.text(0, static_cast<std::size_t>(column))));
}

double number(const wire::Packet& p, const char* field) {
    const int column = p.fieldIndex(field);
    if (column < 0 || p.isNull(0, static_cast<std::size_t>(column))) return 0;
    return p.number(0, static_cast<std::size_t>(column));
}

}  // namespace

ActivityServerStore::ActivityServerStore(QObject* owner)
    : m_connection(new fw::TNetConnection(owner, QStringLiteral("netAtividade"))) {
    m_connection->ServerName = QString::fromLatin1(wire::activity::kObjectName.data(),
                                                   static_cast<qsizetype>(wire::activity::kObjectName.size()));
    // Runs when a connect begins, not at construction, so the address in force at that moment is
    // the one used.
    m_connection->BeforeConnect.connect([this](QObject*) {
        m_connection->Host = fw::WebURL();
        m_connection->Port = fw::WebPort();
    });
    m_object.bind(m_connection, wire::activity::methodTable());
}

bool ActivityServerStore::mayPlan(const QString& branch) { return fw::host().mayPlan(branch); }

void ActivityServerStore::ensureOpen() {
    if (!m_connection->Connected()) m_object.open();
}

std::optional<StoredActivity> ActivityServerStore::read(const QString& branch, const QString& task,
                                                        const QString& number) {
    ensureOpen();
    const wire::Packet row = m_object.call("GetAtividadeTarefa", {utf8(branch), utf8(task), utf8(number)});
    if (row.rowCount() == 0) return std::nullopt;
    StoredActivity a;
    a.shown.task = text(row, "NRTAREFA").trimmed();
    a.shown.activity = text(row, "NRPLATIVTARE").trimmed();
    // Qualified because the parameter number hides the function of the same name.
    a.shown.start = vor::agenda::number(row, "DTINPATIVTAR");
    a.shown.end = vor::agenda::number(row, "DTFIPATIVTAR");
    const QString situation = text(row, "IDSITATIVTAR");
    // front() needs a non-empty string, so an empty situation becomes the null QChar.
    a.shown.situation = situation.isEmpty() ? QChar() : situation.front();
    a.shown.process = text(row, "NMPROCESSO");
    a.shown.client = text(row, "NMFANTCLIE");
    a.shown.prospect = text(row, "NMFANTPROS");
    a.shown.reference = text(row, "DSREFETAREFA");
    a.version = vor::agenda::number(row, "NRVERSAO");
    a.process = text(row, "CDPROCESSO");
    a.responsible = text(row, "CDOPERRESP");
    a.concluded = vor::agenda::number(row, "DTCONATIVTAR");
    return a;
}

SaveOutcome ActivityServerStore::save(const QString& branch, const StoredActivity& a, fw::TDateTime start,
                                      fw::TDateTime end) {
    ensureOpen();
    // Only EServerError becomes an outcome; other exceptions pass through to the caller.
    try {
        // The period sent is start and end; the times inside a.shown stay behind.
        const wire::Packet row = m_object.call(
            "SalvaAtividade", {utf8(branch), utf8(a.shown.task), utf8(a.shown.activity), a.version, utf8(a.process),
                               utf8(a.responsible), utf8(QString(a.shown.situation)), start, end, a.concluded});
        // An answer without a row still counts as saved, with version 0.
        return {true, {}, row.rowCount() > 0 ? vor::agenda::number(row, "NRVERSAO") : 0};
    } catch (const fw::EServerError& refused) {
        // A failed result: the server's own words for why nothing was written.
        return {false, QString::fromStdString(refused.what()), 0};
    }
}

}  // namespace vor::agenda
