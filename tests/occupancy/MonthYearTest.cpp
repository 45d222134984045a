#include "ScreenFixture.h"
#include "occupancy/RecordLayouts.h"

namespace vor::test {
namespace {

class MonthYear : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 1);
        clearRecords();
    }

    // Brings a page to the front as a tab click does (from another page).
    void show(fw::TTabSheet* page) {
        fw::TTabSheet* other = page == form->tshDia ? form->tshSemana : form->tshDia;
        form->pgcAtividade->setActivePage(other);
        form->pgcAtividade->setCurrentWidget(page);
    }
    static wire::Packet dates(const std::vector<double>& days) {
        std::vector<Cells> rows;
        for (double d : days) rows.push_back({{"DTINPATIVTAR", d}});
        return layoutPacket(layoutAtiviGeral(), rows);
    }
    static std::vector<int> elements(const fw::TNCalendar* c) {
        return {c->DateElement(1), c->DateElement(2), c->DateElement(3)};
    }
    [[nodiscard]] QString currentOperator() const {
        return form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    }
    // A user's double click on a day of a calendar (the first click selects the day).
    static void doubleClickDay(fw::TNCalendar* calendar, int day) {
        const QPoint at = calendar->dayRect(day).center();
        QTest::mouseClick(calendar, Qt::LeftButton, {}, at);
        QTest::mouseDClick(calendar, Qt::LeftButton, {}, at);
    }
};

// The month page shows the month of the end date, not of the start date, with its name above,
// takes the focus, and fetches the activity dates with the current toggles and no period.
TEST_F(MonthYear, MonthPageFollowsTheEndDate) {
    setPeriod("20/01/2024", "10/02/2024");
    show(form->tshMes);
    EXPECT_EQ(elements(form->dbcMes), (std::vector<int>{2024, 2, 10}));
    EXPECT_EQ(form->panMes->Caption(), fw::NomeMes(at(2024, 2, 10)));
    EXPECT_EQ(form->panMes->Caption(), QStringLiteral("Fevereiro"));
    EXPECT_EQ(focused(), form->dbcMes);
    const auto calls = server().calls();
    ASSERT_EQ(calls.size(), 1u);
    const wire::Request& r = calls[0];
    EXPECT_EQ(r.method, "GetAtiviGeral");
    ASSERT_EQ(r.params.size(), 6u);
    EXPECT_EQ(arg(r, 0).text, "0001");
    EXPECT_FALSE(arg(r, 0).byRef);
    EXPECT_EQ(arg(r, 1).text, fw::Ajusta(currentOperator(), 12).toStdString());
    EXPECT_TRUE(arg(r, 1).byRef);
    const char* letters[] = {"P", "A", "I", ""};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(arg(r, 2 + s).text, letters[s]);
        EXPECT_TRUE(arg(r, 2 + s).byRef);
    }
    EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show1", "hide"}));
}

// Year, month and day are set one by one and never fail on a day the new month or year lacks:
// the month page always ends on the end date.
TEST_F(MonthYear, MonthPageEndsOnTheEndDateFromAnyHeldDay) {
    const struct {
        double held;
        const char* end;
        std::vector<int> shown;
    } cases[] = {
        {at(2024, 1, 31), "30/04/2024", {2024, 4, 30}}, {at(2024, 2, 29), "28/02/2023", {2023, 2, 28}},
        {at(2024, 3, 31), "15/06/2024", {2024, 6, 15}}, {at(2023, 12, 31), "29/02/2024", {2024, 2, 29}},
        {at(2024, 1, 31), "10/02/2024", {2024, 2, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        form->dbcMes->setDate(c.held);
        setPeriod("01/01/2023", c.end);
        clearRecords();
        show(form->tshMes);
        EXPECT_EQ(elements(form->dbcMes), c.shown);
        EXPECT_TRUE(m_host.reports.isEmpty());
    }
}

// The year page moves every calendar to the end date's year and nothing else: each keeps its
// own month and day (a 29 February held becomes the 28th in a common year).
TEST_F(MonthYear, YearPageSetsOnlyTheYear) {
    const auto calendars = form->yearCalendars();
    form->dbcFevereiro->setDate(at(2024, 2, 29));
    setPeriod("20/01/2025", "10/02/2025");
    show(form->tshAno);
    for (int m = 0; m < 12; ++m) {
        const int day = m == 0 ? 1 : m == 1 ? 28 : 17;
        EXPECT_EQ(elements(calendars[m]), (std::vector<int>{2025, m + 1, day})) << calendars[m]->objectName().toStdString();
    }
    EXPECT_EQ(server().methods(), std::vector<std::string>{"GetAtiviGeral"});
    EXPECT_TRUE(m_host.reports.isEmpty());
}

// Picking "Dia" fetches nothing; "Mês" and "Ano" fetch afresh every time, with the toggles as
// they are then.
TEST_F(MonthYear, PagesFetchAsPicked) {
    show(form->tshDia);
    EXPECT_TRUE(server().calls().empty());
    show(form->tshMes);
    show(form->tshMes);
    show(form->tshAno);
    EXPECT_EQ(server().methods(), (std::vector<std::string>{"GetAtiviGeral", "GetAtiviGeral", "GetAtiviGeral"}));
    QTest::mouseClick(form->tbtConcluida, Qt::LeftButton);
    QTest::mouseClick(form->tbtPendente, Qt::LeftButton);
    clearRecords();
    show(form->tshAno);
    ASSERT_EQ(server().methods(), std::vector<std::string>{"GetAtiviGeral"});
    const wire::Request r = server().calls()[0];
    EXPECT_EQ(arg(r, 2).text, "");
    EXPECT_EQ(arg(r, 5).text, "C");
}

// With the month page in front, another operator refetches the day list and the month's dates,
// and the focus ends on the month calendar.
TEST_F(MonthYear, OperatorChangeOnTheMonthPageKeepsTheFocusOnTheCalendar) {
    show(form->tshMes);
    clearRecords();
    QTest::mouseClick(form->dsgPadrao->viewport(), Qt::LeftButton, {}, form->dsgPadrao->cellRect(1, 1).center());
    EXPECT_EQ(server().methods(), (std::vector<std::string>{"GetAtividade", "GetAtiviGeral"}));
    EXPECT_EQ(focused(), form->dbcMes);
    EXPECT_EQ(arg(server().calls("GetAtiviGeral")[0], 1).text, fw::Ajusta(currentOperator(), 12).toStdString());
}

// The calendars mark the days of the dates fetched; a failed fetch hides the indicator and
// leaves the dates (and marks) in place, with the month page already moved.
TEST_F(MonthYear, MarksAndFailedFetch) {
    server().database().setAtiviGeral(dates({at(2024, 2, 5), at(2024, 2, 12), at(2024, 3, 7), at(2023, 3, 9)}));
    setPeriod("20/01/2024", "10/02/2024");
    show(form->tshMes);
    EXPECT_EQ(form->dbcMes->markedDays(), (QList<int>{5, 12}));
    show(form->tshAno);
    EXPECT_EQ(form->dbcMarco->markedDays(), QList<int>{7});
    EXPECT_EQ(form->dbcFevereiro->markedDays(), (QList<int>{5, 12}));

    server().database().failMethod("GetAtiviGeral");
    setPeriod("20/01/2024", "10/03/2024");
    clearRecords();
    show(form->tshMes);
    EXPECT_EQ(m_host.reports.size(), 1);
    EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show1", "hide"}));
    EXPECT_EQ(elements(form->dbcMes), (std::vector<int>{2024, 3, 10}));
    EXPECT_EQ(form->panMes->Caption(), QStringLiteral("Março"));
    EXPECT_EQ(form->cdsAtiviGeral->RecordCount(), 4);
    EXPECT_EQ(form->dbcMes->markedDays(), QList<int>{7});
}

// A double click on a day starts the day screen with the operator code as held and the date of
// that calendar: a year calendar sends its own month, whatever the end date's month.
TEST_F(MonthYear, DoubleClickStartsTheDayScreen) {
    setPeriod("20/01/2024", "10/02/2024");
    show(form->tshMes);
    show(form->tshAno);
    const auto calendars = form->yearCalendars();
    const struct {
        fw::TNCalendar* calendar;
        int day;
        QDate date;
    } cases[] = {
        {form->dbcMes, 5, QDate(2024, 2, 5)},         {calendars[2], 20, QDate(2024, 3, 20)},
        {calendars[0], 31, QDate(2024, 1, 31)},       {calendars[11], 24, QDate(2024, 12, 24)},
        {calendars[6], 1, QDate(2024, 7, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calendar->objectName().toStdString());
        form->pgcAtividade->setActivePage(c.calendar == form->dbcMes ? form->tshMes : form->tshAno);
        QApplication::processEvents();
        m_host.launches.clear();
        doubleClickDay(c.calendar, c.day);
        ASSERT_EQ(m_host.launches.size(), 1u);
        EXPECT_EQ(m_host.launches[0].name, QStringLiteral("Vor00222"));
        ASSERT_EQ(m_host.launches[0].params.size(), 2);
        EXPECT_EQ(m_host.launches[0].params[0], QVariant(currentOperator()));
        EXPECT_EQ(m_host.launches[0].params[1], QVariant(c.date));
    }

    // With an empty responsible list the code sent is empty.
    form->cdsResp->loadPacket(form->server().call("GetResp", {wire::Argument::string("9999")}));
    form->pgcAtividade->setActivePage(form->tshAno);
    QApplication::processEvents();
    m_host.launches.clear();
    doubleClickDay(calendars[3], 17);
    ASSERT_EQ(m_host.launches.size(), 1u);
    EXPECT_EQ(m_host.launches[0].params, (QVariantList{QVariant(QString()), QVariant(QDate(2024, 4, 17))}));
}

// The thirteen calendars share their settings; only the month calendar shows the current day.
TEST_F(MonthYear, CalendarSettings) {
    std::vector<fw::TDBCalendar*> all{form->dbcMes};
    for (fw::TDBCalendar* c : form->yearCalendars()) all.push_back(c);
    for (fw::TDBCalendar* c : all) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_EQ(c->StartOfWeek(), 0);
        EXPECT_FALSE(c->UseCurrentDate());
        EXPECT_EQ(c->DataSource(), form->dtsAtiviGeral);
        EXPECT_EQ(c->DataField(), QStringLiteral("DTINPATIVTAR"));
        EXPECT_EQ(c->HollidayColor(), 0x25E02Fu);
        EXPECT_EQ(c->DisplayFormat(), fw::TDisplayFormat::dfDDD);
        EXPECT_EQ(c->ShowCurrentDay(), c == form->dbcMes);
        EXPECT_EQ(c->headerText(0), QStringLiteral("Dom"));
    }
    const char* titles[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                            "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    const auto calendars = form->yearCalendars();
    for (int m = 0; m < 12; ++m) {
        const auto* title = form->findChild<fw::TPanel*>(QStringLiteral("pan") + QString::fromUtf8(titles[m])
                                                                                      .replace(QStringLiteral("ç"), QStringLiteral("c")));
        ASSERT_NE(title, nullptr) << titles[m];
        EXPECT_EQ(title->Caption(), QString::fromUtf8(titles[m]));
        EXPECT_EQ(title->geometry(), QRect(calendars[m]->x() - 1, calendars[m]->y() - 18, 137, 17));
        EXPECT_EQ(calendars[m]->geometry(), QRect((m % 4) * 140, 31 + (m / 4) * 125, 135, m == 0 ? 102 : 101));
    }
}

}  // namespace
}  // namespace vor::test
