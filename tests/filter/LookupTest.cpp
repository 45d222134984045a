// The three lookups of the filter dialog on the host's shared connection, which is the
// application server's dtmDBGeral, over SQLite and PostgreSQL: departments in code order, teams
// and job titles in name order, the picked codes coming back in the criterion's codes. The host
// is given no database at all, only the server's address.
#include "FilterFixture.h"

#include "appserver/Server.h"
#include "common/LogLines.h"
#include "common/OpenAccess.h"
#include "appserver/db/DemoData.h"
#include "support/PostgresServer.h"

#include <QTest>
#include <algorithm>

namespace vor::test {
namespace {

using Dialog = TfrmFiltroPlanilhaOcup;

struct Lookup {
    const char* name;
    fw::TRadioButton* Dialog::*lista;
    fw::TBtnPesquisa* Dialog::*search;
    fw::TADOIBQuery* Dialog::*query;
    QString Dialog::*codes;
    QString keyField;
    QString orderField;  // what the rows are ordered by
    int rows;            // in the demo data
};

const Lookup kLookups[] = {
    {"departments", &Dialog::rbtListaDep, &Dialog::btpDep, &Dialog::qryDept, &Dialog::stDept, QStringLiteral("CDDEPTO"),
     QStringLiteral("CDDEPTO"), 8},
    {"teams", &Dialog::rbtListaEq, &Dialog::btpEquipe, &Dialog::qryEquipTrab, &Dialog::stEquipe,
     QStringLiteral("CDEQUIPETRAB"), QStringLiteral("NMEQUIPETRAB"), 10},
    {"job titles", &Dialog::rbtListaCargo, &Dialog::btpCargo, &Dialog::qryCargo, &Dialog::stCargo, QStringLiteral("CDCARGO"),
     QStringLiteral("NMCARGO"), 10},
};

std::vector<std::string> column(fw::TDataSet& rows, const QString& field) {
    std::vector<std::string> out;
    const int c = rows.FieldIndex(field);
    for (int r = 0; r < rows.RecordCount(); ++r) out.push_back(rows.cellText(r, c).toStdString());
    return out;
}

// A real application server in-process over the database at url.
std::unique_ptr<appserver::Server> serve(const std::string& url) {
    appserver::ServerOptions options;
    options.port = 0;
    options.ioThreads = 1;
    options.workerThreads = 1;
    options.logCalls = false;
    options.access = vor::testing::openAccess();
    return std::make_unique<appserver::Server>(options, std::shared_ptr<db::Database>(db::openDatabase(url, 1)));
}

// Runs every search button against a server over the database at url: each lookup is read
// afresh, in its order, and the pick list's answer (the first row's code) lands in the codes.
void checkLookups(const std::string& url) {
    auto server = serve(url);
    DialogHost host;
    host.serverPort = server->port();
    Dialog* d = nullptr;
    fw::Application::CreateForm(d);
    host.pickList = [&](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("'first'"); };
    for (const Lookup& l : kLookups) {
        SCOPED_TRACE(l.name);
        (d->*l.lista)->setChecked(true);
        (d->*l.search)->Click();
        ASSERT_TRUE(host.reports.isEmpty()) << host.reports.join('\n').toStdString();
        fw::TDataSet& rows = *(d->*l.query)->Query();
        ASSERT_EQ(rows.RecordCount(), l.rows);
        const auto order = column(rows, l.orderField);
        // Byte order: SQLite's default collation and the C locale of the test cluster.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "not in " << l.orderField.toStdString() << " order";
        EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());
        EXPECT_EQ(d->*l.codes, QStringLiteral("'first'"));
    }
    // Name order is not code order for teams: the order really comes from the statement.
    const auto teamCodes = column(*d->qryEquipTrab->Query(), QStringLiteral("CDEQUIPETRAB"));
    EXPECT_FALSE(std::is_sorted(teamCodes.begin(), teamCodes.end()));
}

TEST(FilterLookups, ReadInTheirOrderOnSqlite) {
    QTemporaryDir dir;
    const std::string url = "sqlite:" + dir.filePath(QStringLiteral("demo.db")).toStdString();
    db::fillDemoData(url, {20240310, 50});
    checkLookups(url);
}

TEST(FilterLookups, ReadInTheirOrderOnPostgresql) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "PostgreSQL server programs are not installed";
    testsupport::PostgresServer pg;
    db::fillDemoData(pg.url(), {20240310, 50});
    checkLookups(pg.url());
}

// A lookup that cannot be opened (no server at the host's address) ends the search before the
// pick list: its error is reported and the codes stay as they were.
TEST(FilterLookups, FailureToOpenEndsTheSearchWithCodesUnchanged) {
    DialogHost host;
    {
        // A port that was just free: nothing listens there any more.
        QTemporaryDir dir;
        auto server = serve("sqlite:" + dir.filePath(QStringLiteral("empty.db")).toStdString());
        host.serverPort = server->port();
    }
    Dialog* d = nullptr;
    fw::Application::CreateForm(d);
    host.pickList = [](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("'picked'"); };
    for (const Lookup& l : kLookups) {
        SCOPED_TRACE(l.name);
        host.reports.clear();
        (d->*l.lista)->setChecked(true);
        d->*l.codes = QStringLiteral("'before'");
        (d->*l.search)->Click();
        EXPECT_EQ(host.reports.size(), 1);
        EXPECT_EQ(d->*l.codes, QStringLiteral("'before'"));
    }
    EXPECT_TRUE(host.pickCaptions.empty());
}

// A desktop whose lookup statement the server does not run (another version's) is told so in
// Portuguese when the user asks for the list; the log keeps the server's words.
TEST(FilterLookups, AStatementTheServerDoesNotRunReadsInPortuguese) {
    QTemporaryDir dir;
    const std::string url = "sqlite:" + dir.filePath(QStringLiteral("demo.db")).toStdString();
    db::fillDemoData(url, {20240310, 50});
    auto server = serve(url);
    DialogHost host;
    host.serverPort = server->port();
    Dialog* d = nullptr;
    fw::Application::CreateForm(d);
    d->qryDept->SQL = QStringList{QStringLiteral("SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO")};
    d->show();
    host.pickList = [](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("'picked'"); };
    LogLines log;
    QTest::mouseClick(d->rbtListaDep, Qt::LeftButton, {}, QPoint(6, d->rbtListaDep->height() / 2));
    const QString before = d->stDept;
    QTest::mouseClick(d->btpDep, Qt::LeftButton);
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].contains(QStringLiteral("não executa esta consulta"))) << host.reports[0].toStdString();
    EXPECT_FALSE(host.reports[0].contains(QStringLiteral("statement"))) << host.reports[0].toStdString();
    EXPECT_TRUE(log.joined().contains(QStringLiteral("Select: this server does not run that statement")))
        << log.joined().toStdString();
    EXPECT_EQ(d->stDept, before);
    EXPECT_TRUE(host.pickCaptions.empty());
    d->hide();
}

}  // namespace
}  // namespace vor::test
