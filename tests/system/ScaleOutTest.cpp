// Scale-out and faults: two vorserver processes on one throw-away PostgreSQL behind nginx on
// loopback, the real host with the real package working through the balancer. One instance is
// killed while the screen is in use, then the database goes away and comes back; the screen
// must carry on without a restart and never lose or half-replace what it showed.
#include "Processes.h"
#include "Session.h"
#include "appserver/db/Database.h"
#include "common/QtMain.h"
#include "framework/Form.h"
#include "framework/Services.h"
#include "support/PostgresServer.h"

#include <QDate>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace vor::systest {
namespace {

using namespace std::chrono_literals;

const std::string kBranch = "0001";
const db::Situations kDefaultSituations = {"P", "A", "I", ""};

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScaleOut : public ::testing::Test {
protected:
    void SetUp() override {
        // CI installs both; a machine without them must say so rather than pass quietly.
        ASSERT_TRUE(std::filesystem::exists(Balancer::kBinary))
            << Balancer::kBinary << " is missing: install Debian's nginx (scripts/packages.sh lists it)";
        ASSERT_TRUE(testsupport::postgresAvailable()) << "PostgreSQL's server programs are missing";
        const auto dir = m_dir.path();
        m_postgres = std::make_unique<testsupport::PostgresServer>();
        fillDemoData(m_postgres->url(), 2000, dir / "demo-data.log");
        addTestUser(m_postgres->url());
        m_first = std::make_unique<VorServer>(m_postgres->url(), dir / "vorserver-1.log");
        m_second = std::make_unique<VorServer>(m_postgres->url(), dir / "vorserver-2.log");
        m_balancer = std::make_unique<Balancer>(dir / "nginx", std::vector<std::uint16_t>{m_first->port(), m_second->port()});
        m_database.reset(db::openDatabase(m_postgres->url(), 1).release());
        // The host's own database serves only the filter's lookups, which this test does not open.
        m_session = std::make_unique<Session>(m_balancer->port());
    }

    void TearDown() override {
        // Whatever failed, the logs say why; the folder goes with the test.
        if (HasFailure())
            for (const char* log : {"vorserver-1.log", "vorserver-2.log", "nginx/error.log"})
                std::fprintf(stderr, "---- %s\n%s", log, tailOf(m_dir.path() / log).c_str());
        m_session.reset();
        m_balancer.reset();
        m_second.reset();
        m_first.reset();
        m_database.reset();
        m_postgres.reset();
    }

    Session& screen() { return *m_session; }

    std::vector<DayRow> expectedDayList() {
        const QString code = fw::Ajusta(QString::fromStdString(screen().currentOperator()), 12);
        return dayRows(m_database->atividade(kBranch, code.toStdString(), kDefaultSituations, screen().periodStart(),
                                             screen().periodEnd()));
    }
    std::vector<int> expectedMarks(int year, int month) {
        const QString code = fw::Ajusta(QString::fromStdString(screen().currentOperator()), 12);
        const wire::Packet dates = m_database->ativiGeral(kBranch, code.toStdString(), kDefaultSituations);
        std::set<int> days;
        const auto c = static_cast<std::size_t>(dates.fieldIndex("DTINPATIVTAR"));
        for (std::size_t r = 0; r < dates.rowCount(); ++r) {
            const QDate d = fw::toQDate(dates.number(r, c));
            if (d.year() == year && d.month() == month) days.insert(d.day());
        }
        return {days.begin(), days.end()};
    }
    [[nodiscard]] std::vector<int> monthMarks() {
        const QList<int> m = screen().calendar("dbcMes").markedDays();
        return {m.begin(), m.end()};
    }
    [[nodiscard]] QDate endDate() {
        return QDate::fromString(screen().endDate().Text(), QStringLiteral("dd/MM/yyyy"));
    }

    // What the screen shows that a failed call must leave alone.
    struct Shown {
        std::vector<DayRow> dayList;
        std::vector<std::string> dayGrid;
        std::vector<std::string> operators;
        std::vector<int> monthMarks;
        std::vector<QString> weekCells;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown() {
        return {screen().dayRows(), screen().dayGridColumn("NRTAREFA"), Session::column(screen().resp(), "CDOPERADOR"),
                monthMarks(), weekCells()};
    }
    [[nodiscard]] std::vector<QString> weekCells() {
        const fw::TStringGrid& grid = screen().weekGrid();
        std::vector<QString> out;
        for (int c = 0; c < grid.ColCount(); ++c)
            for (int r = 0; r < grid.RowCount(); ++r) out.push_back(grid.Cells(c, r));
        return out;
    }

    // Runs a user's step that must fail with one plain message and change nothing shown.
    void expectPlainFailure(const char* what, const std::function<void()>& step) {
        SCOPED_TRACE(what);
        const Shown before = shown();
        const auto reports = screen().reported().size();
        step();
        ASSERT_EQ(screen().reported().size(), reports + 1) << screen().reported().join('\n').toStdString();
        const QString text = screen().reported().back();
        EXPECT_FALSE(text.trimmed().isEmpty());
        for (const char* leak : {"SELECT", "FROM ", "jsonrpc", "postgresql://", "password", "{"})
            EXPECT_FALSE(text.contains(QLatin1String(leak), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(shown() == before) << "the screen replaced what it showed after: " << text.toStdString();
    }

    void expectNoReports(const char* what) {
        EXPECT_TRUE(screen().reported().isEmpty()) << what << ": " << screen().reported().join('\n').toStdString();
    }

    testsupport::TempDir m_dir{"vorscale-"};
    std::unique_ptr<testsupport::PostgresServer> m_postgres;
    std::unique_ptr<VorServer> m_first;
    std::unique_ptr<VorServer> m_second;
    std::unique_ptr<Balancer> m_balancer;
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<Session> m_session;
};

TEST_F(ScaleOut, ScreenOutlivesAnInstanceAndTheDatabase) {
    // ---- through the balancer, both instances up -------------------------------------------
    ASSERT_TRUE(screen().open()) << screen().reported().join('\n').toStdString();
    EXPECT_EQ(Session::column(screen().resp(), "CDOPERADOR"), textColumn(m_database->resp(kBranch), "CDOPERADOR"));
    ASSERT_GT(screen().resp().RecordCount(), 4);
    EXPECT_EQ(screen().dayRows(), expectedDayList());
    screen().pickPage(QStringLiteral("Mês"));
    EXPECT_EQ(monthMarks(), expectedMarks(endDate().year(), endDate().month()));
    screen().pickPage(QStringLiteral("Dia"));
    expectNoReports("both instances up");

    // ---- one instance dies while the screen is open ----------------------------------------
    const std::uint16_t deadPort = m_first->port();
    m_first->process().kill();
    ASSERT_FALSE(m_first->process().running());
    // Round robin sends one of these calls to the dead instance at least; each must succeed.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE("after the kill, step " + std::to_string(step));
        screen().navigate(fw::TNavigateBtn::nbNext);
        EXPECT_EQ(screen().resp().RecNo(), step + 1);
        EXPECT_FALSE(screen().dayRows().empty());
        EXPECT_EQ(screen().dayRows(), expectedDayList());
        screen().pickPage(QStringLiteral("Mês"));
        EXPECT_EQ(monthMarks(), expectedMarks(endDate().year(), endDate().month()));
        screen().pickPage(QStringLiteral("Semana"));
        screen().pickPage(QStringLiteral("Dia"));
    }
    expectNoReports("one instance killed");
    EXPECT_NE(readAll(m_dir.path() / "nginx" / "error.log").find("127.0.0.1:" + std::to_string(deadPort)),
              std::string::npos)
        << "the balancer never tried the dead instance, so its retry was not exercised";

    // ---- the database goes away -------------------------------------------------------------
    screen().pickPage(QStringLiteral("Mês"));  // the month page in front: its marks are shown
    ASSERT_FALSE(monthMarks().empty());
    m_postgres->stop();
    {
        // A failed fetch for another operator leaves nothing of the previous one under the new
        // name: the views are empty and the page says whose activities could not be fetched.
        SCOPED_TRACE("another operator");
        const auto reports = screen().reported().size();
        screen().navigate(fw::TNavigateBtn::nbNext);
        EXPECT_EQ(screen().reported().size(), reports + 1) << screen().reported().join('\n').toStdString();
        EXPECT_TRUE(screen().dayRows().empty());
        EXPECT_TRUE(monthMarks().empty());
        EXPECT_TRUE(screen().part<QWidget>("fetchFailure")->isVisible());
    }
    expectPlainFailure("the month page again", [&] {
        screen().pickPage(QStringLiteral("Dia"));
        screen().pickPage(QStringLiteral("Mês"));
    });
    expectPlainFailure("the week page", [&] { screen().pickPage(QStringLiteral("Semana")); });
    screen().pickPage(QStringLiteral("Dia"));
    expectPlainFailure("a filter", [&] {
        whenModalShows([&](QWidget& dialog) {
            auto* confirm = dialog.findChild<QWidget*>(QStringLiteral("sbtConfirma"));
            ASSERT_NE(confirm, nullptr);
            Session::click(confirm);  // "Todos" everywhere: the whole list again
            EXPECT_TRUE(dialog.isVisible()) << "a failed filter keeps its dialog open";
            if (auto* form = qobject_cast<fw::TForm*>(&dialog)) form->closeForm();
        });
        Session::click(screen().part<QWidget>("sbtFiltro"));
    });

    // ---- the database is back: the same screen works again ---------------------------------
    m_postgres->start();
    // The test's own reading connection is opened anew: whether vorserver's pool recovers is
    // what is under test, not whether this one does.
    m_database.reset(db::openDatabase(m_postgres->url(), 1).release());
    const auto reports = screen().reported().size();
    screen().navigate(fw::TNavigateBtn::nbNext);
    EXPECT_EQ(screen().dayRows(), expectedDayList());
    screen().pickPage(QStringLiteral("Mês"));
    EXPECT_EQ(monthMarks(), expectedMarks(endDate().year(), endDate().month()));
    screen().pickPage(QStringLiteral("Dia"));
    whenModalShows([&](QWidget& dialog) {
        auto* confirm = dialog.findChild<QWidget*>(QStringLiteral("sbtConfirma"));
        ASSERT_NE(confirm, nullptr);
        Session::click(confirm);
    });
    Session::click(screen().part<QWidget>("sbtFiltro"));
    EXPECT_EQ(Session::column(screen().resp(), "CDOPERADOR"), textColumn(m_database->resp(kBranch), "CDOPERADOR"));
    EXPECT_EQ(screen().resp().RecNo(), 0);
    EXPECT_EQ(screen().dayRows(), expectedDayList());
    EXPECT_EQ(screen().reported().size(), reports) << screen().reported().join('\n').toStdString();
}

}  // namespace
}  // namespace vor::systest

VOR_QT_TEST_MAIN()
