// A planner's session end to end: a real vorserver process on a fresh SQLite demo database, the
// real host with the real package, the user's clicks and keys; what the screen shows is checked
// against the database itself, read through the database layer on the same file.
#include "Processes.h"
#include "Session.h"
#include "appserver/db/Database.h"
#include "common/QtMain.h"
#include "framework/Services.h"
#include "framework/PickListDialog.h"
#include "support/PostgresServer.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <map>
#include <set>

namespace vor::systest {
namespace {

using namespace std::chrono_literals;

const std::string kBranch = "0001";
// The toggles as the screen opens: pending, under way and paused down, concluded up.
const db::Situations kDefaultSituations = {"P", "A", "I", ""};

class PlannerSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir("vorsystem-");
        s_url = "sqlite:" + (s_dir->path() / "demo.db").string();
        fillDemoData(s_url, 3000, s_dir->path() / "demo-data.log");
        addTestUser(s_url);
        s_server = new VorServer(s_url, s_dir->path() / "vorserver.log");
        s_database = db::openDatabase(s_url, 1).release();
    }
    static void TearDownTestSuite() {
        delete s_database;
        delete s_server;  // SIGTERM, SIGKILL when it lingers
        delete s_dir;
    }

    void SetUp() override {
        ASSERT_TRUE(s_server->process().running()) << tailOf(s_server->process().log());
        m_session = std::make_unique<Session>(s_server->port());
        ASSERT_TRUE(m_session->open()) << m_session->reported().join('\n').toStdString();
        ASSERT_GT(screen().resp().RecordCount(), 2);
    }
    void TearDown() override {
        if (m_session) {
            EXPECT_TRUE(m_session->reported().isEmpty()) << m_session->reported().join('\n').toStdString();
        }
        m_session.reset();
    }

    Session& screen() { return *m_session; }
    static db::Database& database() { return *s_database; }

    // The day list that the database holds for the screen's operator and period.
    std::vector<DayRow> expectedDayList() {
        const QString code = fw::Ajusta(QString::fromStdString(screen().currentOperator()), 12);
        return dayRows(database().atividade(kBranch, code.toStdString(), kDefaultSituations, screen().periodStart(),
                                            screen().periodEnd()));
    }

    // Checks the day list against the database, in content and order, and that the grid shows
    // every row.
    void checkDayList(const char* what) {
        SCOPED_TRACE(what);
        const std::vector<DayRow> expected = expectedDayList();
        EXPECT_FALSE(expected.empty()) << "the demo data should give " << screen().currentOperator()
                                       << " activities in the period";
        EXPECT_EQ(screen().dayRows(), expected);
        std::vector<std::string> tasks;
        for (const DayRow& r : expected) tasks.push_back(std::get<0>(r));
        EXPECT_EQ(screen().dayGridColumn("NRTAREFA"), tasks);
    }

    // The week grid for the database's rows of the operator and the period's days, made here by
    // the grid's rule as the screen's description states it: a column per day headed by the
    // weekday's first three letters and the date, a row per hour from 8:00 to 22:00, and each
    // activity in the cell of its start's day and hour (a start at midnight in the 8:00 row),
    // the first one of a cell as weekCellText gives it, each further one appended.
    void checkWeekGrid(const char* what) {
        SCOPED_TRACE(what);
        const QDate first = fw::toQDate(screen().startDate().Date());
        const QDate last = fw::toQDate(screen().endDate().Date());
        const wire::Packet rows = database().diasAtividade(kBranch, screen().currentOperator(),
                                                           fw::toDateTime(first), fw::toDateTime(last));
        static const char* const kWeekdays[] = {"Seg", "Ter", "Qua", "Qui", "Sex", "Sáb", "Dom"};
        QStringList headers, labels;
        for (QDate day = first; day <= last; day = day.addDays(1))
            headers << QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]) + QLatin1Char(' ') +
                           day.toString(QStringLiteral("dd/MM/yyyy"));
        for (int hour = 8; hour <= 22; ++hour) labels << QStringLiteral("%1:00").arg(hour);
        std::map<std::pair<int, int>, QString> expected;
        const auto text = [&](std::size_t r, const char* field) {
            return QString::fromUtf8(rows.text(r, static_cast<std::size_t>(rows.fieldIndex(field))));
        };
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const QDateTime start = fw::toQDateTime(rows.number(r, static_cast<std::size_t>(rows.fieldIndex("DTINPATIVTAR"))));
            const int hour = start.time() == QTime(0, 0) ? 8 : start.time().hour();
            const auto column = first.daysTo(start.date()) + 1;
            if (hour < 8 || hour > 22 || column < 1 || column > headers.size()) continue;
            QString& cell = expected[{static_cast<int>(column), hour - 7}];
            cell += weekCellText(cell.isEmpty(), text(r, "NMFANTCLIE"), text(r, "NMFANTPROS"), text(r, "CDPROSPECT"),
                                 text(r, "DSREFETAREFA"), text(r, "NMPROCESSO"));
        }

        const fw::TStringGrid& grid = screen().weekGrid();
        ASSERT_EQ(grid.ColCount(), headers.size() + 1);
        ASSERT_EQ(grid.RowCount(), labels.size() + 1);
        for (int c = 1; c < grid.ColCount(); ++c) EXPECT_EQ(grid.Cells(c, 0), headers[c - 1]) << "header " << c;
        for (int r = 1; r < grid.RowCount(); ++r) EXPECT_EQ(grid.Cells(0, r), labels[r - 1]) << "label " << r;
        for (int c = 1; c < grid.ColCount(); ++c)
            for (int r = 1; r < grid.RowCount(); ++r) {
                const auto cell = expected.find({c, r});
                EXPECT_EQ(grid.Cells(c, r), cell == expected.end() ? QString() : cell->second) << "cell " << c << ", " << r;
            }
        EXPECT_FALSE(expected.empty()) << "the demo data should put activities into the grid";
    }
    // What an activity adds to its week cell: the first one of a cell shows the client's and the
    // prospect's names, each further one the prospect's code, both then the task and the process.
    static QString weekCellText(bool firstOfCell, const QString& client, const QString& prospect,
                                const QString& prospectCode, const QString& task, const QString& process) {
        const QString tail = QStringLiteral(" - ") + task + QStringLiteral(" - ") + process;
        return firstOfCell ? client + QStringLiteral(" - ") + prospect + tail : QStringLiteral(" // ") + prospectCode + tail;
    }

    // The days of year/month on which the database has the operator's activities.
    std::vector<int> expectedMarks(int year, int month) {
        const QString code = fw::Ajusta(QString::fromStdString(screen().currentOperator()), 12);
        const wire::Packet dates = database().ativiGeral(kBranch, code.toStdString(), kDefaultSituations);
        std::set<int> days;
        const auto c = static_cast<std::size_t>(dates.fieldIndex("DTINPATIVTAR"));
        for (std::size_t r = 0; r < dates.rowCount(); ++r) {
            const QDate d = fw::toQDate(dates.number(r, c));
            if (d.year() == year && d.month() == month) days.insert(d.day());
        }
        return {days.begin(), days.end()};
    }
    static std::vector<int> marks(const fw::TDBCalendar& calendar) {
        const QList<int> m = calendar.markedDays();
        return {m.begin(), m.end()};
    }

    inline static testsupport::TempDir* s_dir = nullptr;
    inline static std::string s_url;
    inline static VorServer* s_server = nullptr;
    inline static db::Database* s_database = nullptr;
    std::unique_ptr<Session> m_session;
};

// The operator list is the branch's responsible operators in the database's order, the first
// one current; the day list follows the operator and the period as the user changes them: the
// first operator and another picked in the grid, over the default period and one typed in.
TEST_F(PlannerSession, OperatorListAndDayListsFollowTheUser) {
    const wire::Packet operators = database().resp(kBranch);
    EXPECT_EQ(Session::column(screen().resp(), "CDOPERADOR"), textColumn(operators, "CDOPERADOR"));
    EXPECT_EQ(Session::column(screen().resp(), "NMOPERADOR"), textColumn(operators, "NMOPERADOR"));
    EXPECT_EQ(screen().operatorGrid().model()->rowCount(), static_cast<int>(operators.rowCount()));
    EXPECT_EQ(screen().resp().RecNo(), 0);

    // The default period: the server's day from 08:00 to thirty days later at 18:00.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(screen().startDate().Text(), today.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(screen().endDate().Text(), today.addDays(30).toString(QStringLiteral("dd/MM/yyyy")));
    const std::string first = screen().currentOperator();
    checkDayList("first operator, default period");

    screen().clickOperatorRow(2);
    const std::string other = screen().currentOperator();
    ASSERT_EQ(other, textColumn(operators, "CDOPERADOR")[2]);
    checkDayList("third operator, default period");

    // A period typed in, hours included; leaving the period panel fetches.
    screen().typePeriod(today.addDays(12), QStringLiteral("0730"), today.addDays(50), QStringLiteral("2000"));
    EXPECT_EQ(screen().startHour().Text(), QStringLiteral("07:30"));
    EXPECT_DOUBLE_EQ(screen().periodStart(), fw::toDateTime(QDateTime(today.addDays(12), QTime(7, 30))));
    EXPECT_DOUBLE_EQ(screen().periodEnd(), fw::toDateTime(QDateTime(today.addDays(50), QTime(20, 0))));
    EXPECT_EQ(screen().currentOperator(), other);
    checkDayList("third operator, typed period");

    screen().navigate(fw::TNavigateBtn::nbFirst);
    EXPECT_EQ(screen().currentOperator(), first);
    checkDayList("first operator, typed period");
}

// The week page, picked by its tab, holds the grid that the grid's rules make from the
// database's rows; another operator rebuilds it.
TEST_F(PlannerSession, WeekGridMatchesTheDatabase) {
    screen().pickPage(QStringLiteral("Semana"));
    ASSERT_EQ(screen().pages().ActivePage(), screen().part<fw::TTabSheet>("tshSemana"));
    checkWeekGrid("first operator");
    screen().navigate(fw::TNavigateBtn::nbNext);
    EXPECT_EQ(screen().resp().RecNo(), 1);
    checkWeekGrid("second operator");
    checkDayList("second operator");
}

// The month page marks the days of the end date's month on which the operator has
// activities; the year page marks them in every month of that year; both follow the operator.
TEST_F(PlannerSession, MonthAndYearMarkTheDatabasesDays) {
    const QDate end = QDate::fromString(screen().endDate().Text(), QStringLiteral("dd/MM/yyyy"));
    const char* months[] = {"dbcJaneiro", "dbcFevereiro", "dbcMarco",    "dbcAbril",   "dbcMaio",     "dbcJunho",
                            "dbcJulho",   "dbcAgosto",    "dbcSetembro", "dbcOutubro", "dbcNovembro", "dbcDezembro"};
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE("operator row " + std::to_string(screen().resp().RecNo()));
        screen().pickPage(QStringLiteral("Mês"));
        ASSERT_EQ(screen().pages().ActivePage(), screen().part<fw::TTabSheet>("tshMes"));
        const fw::TDBCalendar& month = screen().calendar("dbcMes");
        EXPECT_EQ(month.DateElement(1), end.year());
        EXPECT_EQ(month.DateElement(2), end.month());
        EXPECT_EQ(marks(month), expectedMarks(end.year(), end.month()));

        screen().pickPage(QStringLiteral("Ano"));
        ASSERT_EQ(screen().pages().ActivePage(), screen().part<fw::TTabSheet>("tshAno"));
        int marked = 0;
        for (int m = 0; m < 12; ++m) {
            const fw::TDBCalendar& c = screen().calendar(months[m]);
            EXPECT_EQ(c.DateElement(1), end.year()) << months[m];
            EXPECT_EQ(marks(c), expectedMarks(end.year(), m + 1)) << months[m];
            marked += static_cast<int>(c.markedDays().size());
        }
        EXPECT_GT(marked, 0);

        // Back to the day page, then another operator picked in the grid.
        screen().pickPage(QStringLiteral("Dia"));
        screen().clickOperatorRow(3);
    }
}

// The funnel button opens the filter dialog; a department picked from its list narrows the
// operators to those the database's rule selects, and the day list follows the new first one.
TEST_F(PlannerSession, FilterNarrowsTheOperatorsByTheDatabasesRule) {
    QString picked;
    whenModalShows([&](QWidget& dialog) {
        ASSERT_EQ(dialog.objectName(), QStringLiteral("frmFiltroPlanilhaOcup"));
        auto* lista = dialog.findChild<QWidget*>(QStringLiteral("rbtListaDep"));
        auto* search = dialog.findChild<QWidget*>(QStringLiteral("btpDep"));
        auto* confirm = dialog.findChild<QWidget*>(QStringLiteral("sbtConfirma"));
        ASSERT_TRUE(lista && search && confirm);
        QTest::mouseClick(lista, Qt::LeftButton, {}, QPoint(6, lista->height() / 2));
        ASSERT_TRUE(search->isEnabled());
        // The search button opens the host's pick list over the department lookup.
        whenModalShows([&](QWidget& w) {
            auto* list = qobject_cast<fw::PickListDialog*>(&w);
            ASSERT_NE(list, nullptr) << w.metaObject()->className();
            ASSERT_GE(list->rowCount(), 2);
            list->setChecked(0, true);
            list->setChecked(1, true);
            picked = list->selection();
            list->accept();
        });
        Session::click(search);
        ASSERT_FALSE(picked.isEmpty());
        Session::click(confirm);
    });
    Session::click(screen().part<QWidget>("sbtFiltro"));

    ASSERT_FALSE(picked.isEmpty());
    const wire::Packet rule = database().respFiltro(kBranch, "T", "T", picked.toStdString(), db::TeamMatch::OperatorTeam);
    const std::vector<std::string> expected = textColumn(rule, "CDOPERADOR");
    ASSERT_FALSE(expected.empty()) << "the demo data should have operators in " << picked.toStdString();
    EXPECT_LT(expected.size(), database().resp(kBranch).rowCount());
    EXPECT_EQ(Session::column(screen().resp(), "CDOPERADOR"), expected);
    EXPECT_EQ(screen().operatorGrid().model()->rowCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(screen().currentOperator(), expected.front());
    checkDayList("first operator of the filter");
}

}  // namespace
}  // namespace vor::systest

VOR_QT_TEST_MAIN()
