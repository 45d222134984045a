// The free-hours screen driven through its widgets, as a planner uses it, against a real server
// in-process over the small branch of Fixture.h, with a recording host.
#include "Fixture.h"

#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "freehours/Cli_Vor00223.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::test {
namespace {

class FreeHoursScreen : public ::testing::Test {
protected:
    static FreeHoursServer& server() {
        static FreeHoursServer s;
        return s;
    }
    void SetUp() override {
        m_host.serverPort = server().port();
        server().clearCalls();
        Cli_Vor00223_Initialize();
        fw::runGuarded([] { CriaHorasLivres(); });
        QApplication::setActiveWindow(&m_host.window());
        QApplication::processEvents();
        form = frmHorasLivres;
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        frmHorasLivres = nullptr;
        boHorasLivresCriado = false;
    }

    // Clicks into a line edit, selects what it holds and types text over it.
    static void typeOver(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // An hour field: click, go to its first place and type the four digits.
    static void typeHour(fw::TMaskEdit* edit, const char* digits) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, QString::fromLatin1(digits));
    }
    // The period of the fixture's three days, typed field by field.
    void typeFixturePeriod() {
        typeOver(form->depInicio->lineEdit(), QStringLiteral("11/03/2024"));
        typeHour(form->medHoraIni, "0000");
        typeOver(form->depFinal->lineEdit(), QStringLiteral("13/03/2024"));
        typeHour(form->medHoraFin, "2359");
    }
    void refresh() {
        QTest::mouseClick(form->sbtAtualizar, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The texts a grid shows, row by row.
    static std::vector<QStringList> shown(fw::TDBSortGrid* grid) {
        std::vector<QStringList> out;
        const QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c) row << m->index(r, c).data(Qt::DisplayRole).toString();
            out.push_back(row);
        }
        return out;
    }
    static void doubleClickRow(fw::TDBSortGrid* grid, int row) {
        const QPoint at = grid->cellRect(row, 0).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    RecordingHost m_host;
    TfrmHorasLivres* form = nullptr;
};

using Rows = std::vector<QStringList>;

// Opening the screen: the server's day 08:00 to that day plus 30 at 18:00, office hours Monday
// to Friday, 60 minutes, all operators; the first activation computes at once, in one call.
TEST_F(FreeHoursScreen, OpensWithTheDefaultCriteriaAndComputesOnce) {
    EXPECT_EQ(form->depInicio->Text(), QStringLiteral("11/03/2024"));
    EXPECT_EQ(form->medHoraIni->Text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->depFinal->Text(), QStringLiteral("10/04/2024"));
    EXPECT_EQ(form->medHoraFin->Text(), QStringLiteral("18:00"));
    EXPECT_EQ(form->medTrabIni->Text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->medTrabFin->Text(), QStringLiteral("18:00"));
    EXPECT_EQ(form->speMinimo->value(), 60);
    for (std::size_t i = 0; i < form->chkDias.size(); ++i) EXPECT_EQ(form->chkDias[i]->isChecked(), i >= 1 && i <= 5);
    EXPECT_TRUE(form->lblSituacoes->text().contains(QStringLiteral("Concluídas não contam")));
    const auto calls = server().calls("GetHorasLivres");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params[1].text, "T");
    EXPECT_EQ(calls[0].params[9].text, "23456");
    EXPECT_DOUBLE_EQ(calls[0].params[10].number, 60);
    EXPECT_FALSE(shown(form->dsgLivres).empty());
}

// The planner types the three days of the fixture and refreshes: the common stretches and each
// operator's, as Fixture.h describes the week.
TEST_F(FreeHoursScreen, ShowsEachOperatorsAndTheCommonFreeStretchesOfThePeriodTyped) {
    typeFixturePeriod();
    refresh();
    EXPECT_EQ(shown(form->dsgComuns), (Rows{{"11/03/2024 12:00:00", "11/03/2024 13:00:00", "60"},
                                            {"11/03/2024 15:00:00", "11/03/2024 18:00:00", "180"},
                                            {"12/03/2024 08:00:00", "12/03/2024 16:00:00", "480"},
                                            {"13/03/2024 11:00:00", "13/03/2024 18:00:00", "420"}}));
    const Rows livres = shown(form->dsgLivres);
    ASSERT_EQ(livres.size(), 11u);
    EXPECT_EQ(livres[0], (QStringList{"000101", "Ana Lima", "11/03/2024 08:00:00", "11/03/2024 09:00:00", "60"}));
    EXPECT_EQ(livres[4], (QStringList{"000102", "Bruno Sá", "11/03/2024 08:30:00", "11/03/2024 13:00:00", "270"}));
    EXPECT_EQ(livres[8], (QStringList{"000103", "Carla Dias", "11/03/2024 08:00:00", "11/03/2024 18:00:00", "600"}));
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}

// Working hours, days and minimum length as typed and clicked reach the server in one call.
TEST_F(FreeHoursScreen, WorkingHoursDaysAndMinimumGoToTheServerAsEntered) {
    typeFixturePeriod();
    typeHour(form->medTrabIni, "0930");
    typeHour(form->medTrabFin, "1200");
    QTest::mouseClick(form->chkDias[6], Qt::LeftButton, {}, QPoint(5, form->chkDias[6]->height() / 2));
    QTest::mouseClick(form->chkDias[1], Qt::LeftButton, {}, QPoint(5, form->chkDias[1]->height() / 2));
    typeOver(form->speMinimo->findChild<QLineEdit*>(), QStringLiteral("30"));
    server().clearCalls();
    refresh();
    const auto calls = server().calls("GetHorasLivres");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].params[7].number * 1440, 9 * 60 + 30, 1e-6);
    EXPECT_NEAR(calls[0].params[8].number * 1440, 12 * 60, 1e-6);
    EXPECT_EQ(calls[0].params[9].text, "34567");
    EXPECT_DOUBLE_EQ(calls[0].params[10].number, 30);
    // Monday is no working day now: every stretch is on Tuesday or Wednesday.
    for (const QStringList& row : shown(form->dsgLivres)) EXPECT_FALSE(row[2].startsWith(QLatin1String("11/03")));
}

// Operators chosen with the pick list, and narrowed by department from the local lookup.
TEST_F(FreeHoursScreen, OperatorsComeFromThePickListAndTheDepartmentLookup) {
    typeFixturePeriod();
    m_host.pickList = [](const QString& caption, const QString&) -> std::optional<QString> {
        if (caption.startsWith(QLatin1String("Operadores"))) return QStringLiteral("'000101','000103'");
        if (caption.startsWith(QLatin1String("Departamentos"))) return QStringLiteral("'D02'");
        return std::nullopt;
    };
    QTest::mouseClick(form->btpOperadores, Qt::LeftButton);
    EXPECT_TRUE(form->rbtLista->Checked());
    EXPECT_EQ(form->lblOperadores->text(), QStringLiteral("000101, 000103"));
    refresh();
    QSet<QString> codes;
    for (const QStringList& row : shown(form->dsgLivres)) codes << row[0];
    EXPECT_EQ(codes, (QSet<QString>{"000101", "000103"}));

    QTest::mouseClick(form->btpDepartamento, Qt::LeftButton);
    EXPECT_EQ(form->lblDepartamento->text(), QStringLiteral("D02"));
    refresh();
    codes.clear();
    for (const QStringList& row : shown(form->dsgLivres)) codes << row[0];
    EXPECT_EQ(codes, (QSet<QString>{"000103"}));
    const auto calls = server().calls("GetHorasLivres");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().params[1].text, "'000101','000103'");
    EXPECT_EQ(calls.back().params[4].text, "'D02'");
}

// Each search reads its lookup afresh: a department added after one pick is in the next pick
// list, titled from the screen's message table.
TEST_F(FreeHoursScreen, EachSearchReadsItsLookupAfresh) {
    std::vector<QStringList> offered;  // the department codes each pick list showed
    QStringList captions;
    m_host.pickList = [&](const QString& caption, const QString&) -> std::optional<QString> {
        captions << caption;
        fw::TDataSet& rows = *form->dtsDepartamento->DataSet();
        QStringList codes;
        for (rows.First(); !rows.Eof(); rows.Next()) codes << rows.FieldByName(QStringLiteral("CDDEPTO")).AsString();
        offered.push_back(codes);
        return std::nullopt;
    };
    QTest::mouseClick(form->btpDepartamento, Qt::LeftButton);
    {
        auto loader = db::openLoader(server().url(), db::LoadMode::Merge);
        loader->add(db::DepartmentRow{"D09", "Financeiro"});
        loader->commit();
    }
    QTest::mouseClick(form->btpDepartamento, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_FALSE(offered[0].contains(QStringLiteral("D09")));
    EXPECT_TRUE(offered[1].contains(QStringLiteral("D09")));
    EXPECT_EQ(captions[0], QStringLiteral("Departamentos|Nenhum departamento cadastrado"));
    // Nothing picked: the criterion stays all, and "T" is what the server gets for it.
    EXPECT_EQ(form->lblDepartamento->text(), QStringLiteral("Todos"));
    EXPECT_EQ(form->departmentSelection(), QStringLiteral("T"));
}

// A double click on a stretch starts the day screen with that operator and the stretch's date,
// as the occupancy screen's calendars do; a common stretch opens it on the first operator
// chosen: the first of the responsible list with all of them, the first picked with a list.
TEST_F(FreeHoursScreen, DoubleClickStartsTheDayScreenWithOperatorAndDate) {
    typeFixturePeriod();
    refresh();
    doubleClickRow(form->dsgLivres, 5);  // Bruno, Monday 15:00-18:00
    ASSERT_EQ(m_host.launches.size(), 1u);
    EXPECT_EQ(m_host.launches[0].name, QStringLiteral("Vor00222"));
    EXPECT_EQ(m_host.launches[0].params, (QVariantList{QStringLiteral("000102"), QDate(2024, 3, 11)}));
    doubleClickRow(form->dsgComuns, 2);  // everyone, Tuesday 08:00-16:00
    ASSERT_EQ(m_host.launches.size(), 2u);
    const QString firstResponsible =
        form->cdsResp->cellText(0, form->cdsResp->FieldIndex(QStringLiteral("CDOPERADOR"))).trimmed();
    ASSERT_FALSE(firstResponsible.isEmpty());
    EXPECT_EQ(m_host.launches[1].params, (QVariantList{firstResponsible, QDate(2024, 3, 12)}));

    m_host.pickList = [](const QString& caption, const QString&) -> std::optional<QString> {
        if (caption.startsWith(QLatin1String("Operadores"))) return QStringLiteral("'000103','000101'");
        return std::nullopt;
    };
    QTest::mouseClick(form->btpOperadores, Qt::LeftButton);
    refresh();
    ASSERT_GT(form->cdsComuns->RecordCount(), 0);
    doubleClickRow(form->dsgComuns, 0);
    ASSERT_EQ(m_host.launches.size(), 3u);
    EXPECT_EQ(m_host.launches[2].params.value(0), QStringLiteral("000103"));
}

// Once a criterion changes after the lists were computed, they say they answer other criteria
// until Atualizar computes them again.
TEST_F(FreeHoursScreen, ListsAreMarkedOutOfDateWhenACriterionChanges) {
    typeFixturePeriod();
    refresh();
    ASSERT_FALSE(form->lblDesatualizado->isVisible());
    const struct {
        const char* change;
        std::function<void()> perform;
    } cases[] = {
        {"a work hour typed", [&] {
             QTest::keyClick(form->medTrabIni, Qt::Key_Home);
             QTest::keyClicks(form->medTrabIni, QStringLiteral("09"));
         }},
        {"a weekday ticked", [&] { QTest::mouseClick(form->chkDias[6], Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"the minimum stepped", [&] { QTest::keyClick(form->speMinimo, Qt::Key_Up); }},
        {"a date typed", [&] { typeOver(form->depFinal->lineEdit(), QStringLiteral("15/03/2024")); }},
        {"the operators' radio", [&] { QTest::mouseClick(form->rbtLista, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.perform();
        QApplication::processEvents();
        EXPECT_TRUE(form->lblDesatualizado->isVisible());
        QTest::mouseClick(form->rbtTodos, Qt::LeftButton, {}, QPoint(5, 5));
        refresh();
        EXPECT_FALSE(form->lblDesatualizado->isVisible());
        EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('\n').toStdString();
    }
}

// Criteria that cannot be computed are reported on the field at fault, with the occupancy
// screen's own texts for the period, and no call is made; the lists keep their rows.
TEST_F(FreeHoursScreen, BadCriteriaAreReportedOnTheirFieldAndNothingIsAsked) {
    typeFixturePeriod();
    refresh();
    const Rows before = shown(form->dsgLivres);
    struct Case {
        const char* rule;
        std::function<void()> enter;
        QString message;
        QWidget* field;
    };
    const Case cases[] = {
        {"start after end", [&] { typeOver(form->depFinal->lineEdit(), QStringLiteral("10/03/2024")); },
         QStringLiteral("Data final deve ser maior que a data inicial."), form->depInicio},
        {"same day, end hour before start hour",
         [&] {
             typeOver(form->depFinal->lineEdit(), QStringLiteral("11/03/2024"));
             typeHour(form->medHoraIni, "0930");
             typeHour(form->medHoraFin, "0845");
         },
         QStringLiteral("Em um mesmo dia,a hora final não deve ser menor que a hora inicial."), form->medHoraFin},
        {"an impossible working hour", [&] { typeHour(form->medTrabFin, "2500"); },
         QStringLiteral("Horário de trabalho inválido."), form->medTrabFin},
        {"no working day",
         [&] {
             for (QCheckBox* day : form->chkDias)
                 if (day->isChecked()) QTest::mouseClick(day, Qt::LeftButton, {}, QPoint(5, day->height() / 2));
         },
         QStringLiteral("Escolha ao menos um dia da semana."), form->chkDias[1]},
        {"chosen operators, none picked",
         [&] { QTest::mouseClick(form->rbtLista, Qt::LeftButton, {}, QPoint(5, form->rbtLista->height() / 2)); },
         QStringLiteral("Escolha ao menos um operador."), form->btpOperadores},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        typeFixturePeriod();
        typeHour(form->medTrabIni, "0800");
        typeHour(form->medTrabFin, "1800");
        for (std::size_t i = 0; i < form->chkDias.size(); ++i)
            if (form->chkDias[i]->isChecked() != (i >= 1 && i <= 5))
                QTest::mouseClick(form->chkDias[i], Qt::LeftButton, {}, QPoint(5, form->chkDias[i]->height() / 2));
        if (form->rbtLista->Checked())
            QTest::mouseClick(form->rbtTodos, Qt::LeftButton, {}, QPoint(5, form->rbtTodos->height() / 2));
        c.enter();
        m_host.errors.clear();
        server().clearCalls();
        refresh();
        ASSERT_FALSE(m_host.errors.isEmpty());
        EXPECT_EQ(m_host.errors.back(), c.message);
        QWidget* f = QApplication::focusWidget();
        EXPECT_TRUE(f == c.field || c.field->isAncestorOf(f));
        EXPECT_TRUE(server().calls("GetHorasLivres").empty());
        EXPECT_EQ(shown(form->dsgLivres), before);
    }
}

// Leaving an hour field rewrites it position by position, a blank read as a zero where it
// stands, then reports an impossible hour on that field with the occupancy screen's texts.
TEST_F(FreeHoursScreen, LeavingAnHourFieldRewritesItAndChecksIt) {
    struct Case {
        const char* typed;
        const char* rewritten;
        const char* error;  // empty: passes
    };
    const Case cases[] = {
        {" 830", "08:30", ""},   {"8 30", "80:30", "Hora inicial inválida"}, {"    ", "00:00", ""},
        {"2359", "23:59", ""},   {"2400", "24:00", "Hora inicial inválida"}, {"1260", "12:60", "Hora inicial inválida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_host.errors.clear();
        typeHour(form->medHoraIni, c.typed);
        QTest::keyClick(form->medHoraIni, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(form->medHoraIni->Text(), QString::fromLatin1(c.rewritten));
        if (*c.error) {
            ASSERT_EQ(m_host.errors.size(), 1);
            EXPECT_EQ(m_host.errors[0], QString::fromUtf8(c.error));
            EXPECT_EQ(QApplication::focusWidget(), form->medHoraIni);
        } else {
            EXPECT_TRUE(m_host.errors.isEmpty());
        }
    }
}

// A date that is no date keeps its text when its field is left and the focus goes back to it;
// the whole check at refresh clears it instead.
TEST_F(FreeHoursScreen, ADateThatIsNoDateIsRefocusedOnLeavingAndClearedAtRefresh) {
    typeOver(form->depInicio->lineEdit(), QStringLiteral("31/02/2024"));
    QTest::keyClick(form->depInicio->lineEdit(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(form->depInicio->Text(), QStringLiteral("31/02/2024"));
    EXPECT_TRUE(form->depInicio->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(m_host.reports.isEmpty());
    server().clearCalls();
    refresh();
    EXPECT_TRUE(form->depInicio->Text().isEmpty());
    EXPECT_TRUE(server().calls("GetHorasLivres").empty());
}

// A refresh that fails on the server reports it once, in the user's words, hides the busy indicator
// and leaves both lists as they were.
TEST_F(FreeHoursScreen, AFailedRefreshKeepsTheListsAndHidesTheIndicator) {
    typeFixturePeriod();
    refresh();
    const Rows common = shown(form->dsgComuns);
    const Rows each = shown(form->dsgLivres);
    ASSERT_FALSE(each.empty());
    m_host.reports.clear();
    server().clock().failActivities(true);
    refresh();
    server().clock().failActivities(false);
    ASSERT_EQ(m_host.reports.size(), 1);
    EXPECT_TRUE(m_host.reports[0].contains(QStringLiteral("sem acesso ao banco de dados"))) << m_host.reports[0].toStdString();
    EXPECT_EQ(m_host.busyDepth, 0);
    EXPECT_EQ(shown(form->dsgComuns), common);
    EXPECT_EQ(shown(form->dsgLivres), each);
}

}  // namespace
}  // namespace vor::test

#include "common/PickListColumns.h"

namespace vor::test {
namespace {

// The operators' pick list shows their code and name under their titles, and no column of the
// responsible flag.
TEST_F(FreeHoursScreen, OperatorPickListShowsCodeAndNameOnly) {
    std::vector<PickColumn> columns;
    m_host.onPickList = [&](fw::TDataSource& source, const QString& keyField, const QString& caption) {
        if (caption.startsWith(QLatin1String("Operadores"))) columns = pickListColumns(source, keyField, caption);
    };
    QTest::mouseClick(form->btpOperadores, Qt::LeftButton);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].title, QStringLiteral("Código"));
    EXPECT_EQ(columns[1].title, QStringLiteral("Nome"));
    EXPECT_GE(columns[0].characters, 12);
}

}  // namespace
}  // namespace vor::test
