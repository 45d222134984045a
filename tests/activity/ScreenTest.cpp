// The activity screen driven as a planner drives it, by keys and clicks, beside the occupancy
// screen, against a real server in-process over the small database of the activity object's
// tests (task 100 of branch 0001: Ana Lima's activities 1 Visita 08:00-10:00 P, 2 Visita
// 10:00-12:00 A, 3 Treinamento 09:00-09:30 C on Monday 11 March 2024). What a save stored is
// read back from the database.
#include "activity/Cli_Vor02300.h"
#include "activity_server/ActivityFixture.h"
#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "framework/Package.h"
#include "occupancy/Cli_Vor00220.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

extern "C" void IniProc();

namespace vor::test {
namespace {

using activity_test::at;
using activity_test::Instance;

class ActivityScreen : public ::testing::Test {
protected:
    void SetUp() override {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("atividades.db")).toStdString();
        activity_test::loadActivityFixture(m_url);
        m_server = std::make_unique<Instance>(m_url);
        m_host.serverPort = m_server->port();
        m_host.token = QString::fromStdString(m_server->signIn("ana"));
        m_host.planBranches = {QStringLiteral("0001")};
    }
    void TearDown() override {
        frmAtividade = nullptr;
        boAtividadeCriada = false;
        frmPlanilhaOcup = nullptr;
        boIdCriado = false;
        boPrimVez = false;
    }

    // The host's launch of the activity screen with values, as LoadBPL makes it.
    // The package's start section runs once, at its load; later launches find the screen made.
    void launch(const QVariantList& values) {
        if (!m_loaded) Cli_Vor02300_Initialize();
        m_loaded = true;
        fw::runGuarded([&] {
            const fw::LaunchValues scope(values);
            CriaAtividade();
        });
        QApplication::setActiveWindow(&m_host.window());
        QApplication::processEvents();
        form = frmAtividade;
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
    }
    void openActivity1() { launch({QStringLiteral("VOR00200"), QStringLiteral("100"), QStringLiteral("1")}); }

    // An hour field: click, go to its first place, type the four digits, leave by Tab.
    static void typeHour(fw::TMaskEdit* edit, const char* digits) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, QString::fromLatin1(digits));
        QTest::keyClick(edit, Qt::Key_Tab);
        QApplication::processEvents();
    }
    static void typeOver(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    // Opens a pick list with a click and takes the entry below the current one, as a user does.
    static void chooseNext(QComboBox* combo) {
        QTest::mouseClick(combo, Qt::LeftButton);
        QApplication::processEvents();
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup ? popup : combo;
        if (popup) {
            // The popup's list holds the keys.
            if (auto* view = popup->findChild<QAbstractItemView*>()) target = view;
        }
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Return);
        QApplication::processEvents();
    }
    static void pressCtrlS() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }
    static void doubleClickRow(fw::TDBSortGrid* grid, int row) {
        const QPoint where = grid->cellRect(row, 1).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, where);
        QApplication::processEvents();
    }
    static QString cell(fw::TDBSortGrid* grid, int row, int column) {
        return grid->model()->index(row, column).data(Qt::DisplayRole).toString();
    }

    // Activity 1 as stored: end (in whole minutes of the system's date), situation, version.
    std::vector<std::string> stored1() {
        auto row = db::test::plainQuery(m_url, "SELECT DTFIPATIVTAR, IDSITATIVTAR, NRVERSAO FROM ATIVTAREFA"
                                               " WHERE CDFILIAL = '0001' AND NRTAREFA = 100 AND NRPLATIVTARE = 1")
                       .front();
        row[0] = ole(std::stod(row[0]));
        return row;
    }
    static std::string ole(double value) { return std::to_string(std::llround(value * 1440.0)); }
    [[nodiscard]] bool errorsShown() const { return !m_host.errors.isEmpty() || !m_host.reports.isEmpty(); }

    QTemporaryDir m_dir;
    std::string m_url;
    std::unique_ptr<Instance> m_server;
    RecordingHost m_host;
    TfrmAtividade* form = nullptr;
    bool m_loaded = false;
};

// Rule: a double click on an activity of the occupancy screen's day list opens it here; moving
// its end and pressing Ctrl+S stores it, and the day list shows the new end at once on the same
// row, without the planner asking for it.
TEST_F(ActivityScreen, DayListDoubleClickOpensItAndASaveShowsInTheDayList) {
    Cli_Vor00220_Initialize();
    fw::runGuarded([] { IniProc(); });
    QApplication::setActiveWindow(&m_host.window());
    QApplication::processEvents();
    TfrmPlanilhaOcup* occupancy = frmPlanilhaOcup;
    ASSERT_NE(occupancy, nullptr);
    typeOver(occupancy->depInicio->lineEdit(), QStringLiteral("11/03/2024"));
    typeHour(occupancy->medHoraIni, "0000");
    typeOver(occupancy->depFinal->lineEdit(), QStringLiteral("11/03/2024"));
    typeHour(occupancy->medHoraFin, "2359");
    QTest::mouseClick(occupancy->dsgAtividade->viewport(), Qt::LeftButton);  // leaves the period panel
    QApplication::processEvents();
    ASSERT_EQ(occupancy->cdsAtividade->RecordCount(), 2) << m_host.reports.join(QLatin1Char('\n')).toStdString();
    const int endColumn = 3;
    EXPECT_EQ(cell(occupancy->dsgAtividade, 0, endColumn), QStringLiteral("11/03/2024 10:00:00"));

    doubleClickRow(occupancy->dsgAtividade, 0);
    ASSERT_FALSE(m_host.launches.empty());
    const auto& launched = m_host.launches.back();
    EXPECT_EQ(launched.name, QStringLiteral("VOR02300"));
    ASSERT_EQ(launched.params.size(), 3);
    EXPECT_EQ(launched.params.at(0).toString(), QStringLiteral("VOR00200"));
    launch(launched.params);
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("1"));
    EXPECT_EQ(form->cboProcesso->currentText(), QStringLiteral("Visita"));
    EXPECT_EQ(form->cboResp->currentText(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(form->lblCliente->text(), QStringLiteral("Padaria Sol (cliente) — Campinas"));

    typeHour(form->medHoraFin, "0930");
    pressCtrlS();
    EXPECT_FALSE(errorsShown()) << m_host.errors.join(QLatin1Char('\n')).toStdString()
                                << m_host.reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 9, 30)), "P", "2"}));
    EXPECT_EQ(form->lblVersao->text(), QStringLiteral("2"));
    EXPECT_FALSE(form->Alterada());
    EXPECT_EQ(cell(occupancy->dsgAtividade, 0, endColumn), QStringLiteral("11/03/2024 09:30:00"));
    EXPECT_EQ(occupancy->cdsAtividade->RecNo(), 0);
    // The history page names the change.
    ASSERT_EQ(form->cdsHistorico->RecordCount(), 1);
    EXPECT_EQ(form->cdsHistorico->FieldByName(QStringLiteral("DSLOGIN")).AsString(), QStringLiteral("ana"));
    EXPECT_EQ(form->cdsHistorico->FieldByName(QStringLiteral("NMCAMPO")).AsString(), QStringLiteral("DTFIPATIVTAR"));
}

// Rule: before a save the screen lists the responsible's other open activities in the new period
// and saves only when the planner says so.
TEST_F(ActivityScreen, OverlapIsShownAndSavesOnlyWhenConfirmed) {
    openActivity1();
    typeHour(form->medHoraFin, "1100");  // into activity 2's 10:00-12:00
    m_host.answers = {fw::TAnswer::Nao};
    pressCtrlS();
    ASSERT_EQ(m_host.questions.size(), 1);
    EXPECT_TRUE(m_host.questions.front().contains(QStringLiteral("Tarefa 100, atividade 2 (Visita): 11/03/2024 10:00 a 11/03/2024 12:00")))
        << m_host.questions.front().toStdString();
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 10)), "P", "1"}));
    EXPECT_TRUE(form->Alterada()) << "the change stays on the screen";

    m_host.answers = {fw::TAnswer::Sim};
    pressCtrlS();
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 11)), "P", "2"}));
    EXPECT_FALSE(errorsShown());
}

// Rule: closing with unsaved changes asks "Salvar as alterações?": Cancelar keeps the screen
// and the change, Não closes and stores nothing, Sim stores and closes.
TEST_F(ActivityScreen, ClosingWithChangesAsks) {
    openActivity1();
    chooseNext(form->cboSituacao);  // Pendente -> Em Andamento
    ASSERT_EQ(form->cboSituacao->currentData().toString(), QStringLiteral("A"));

    m_host.answers = {fw::TAnswer::Cancelar};
    QTest::keyClick(form->cboSituacao, Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_EQ(m_host.questions, QStringList{QStringLiteral("Salvar as alterações?")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Alterada());

    m_host.answers = {fw::TAnswer::Nao};
    QTest::mouseClick(form->sbtFechar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored1()[1], "P");

    // Opened again and changed again, Sim stores before closing.
    openActivity1();
    chooseNext(form->cboSituacao);
    m_host.answers = {fw::TAnswer::Sim, fw::TAnswer::Sim};  // save; and the overlap warning, if any
    QTest::mouseClick(form->sbtFechar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(stored1()[1], "A");
    EXPECT_FALSE(errorsShown());
}

// Rule: a user without the plan right for the branch sees the activity read-only: the fields
// are disabled, there is no Salvar, and Ctrl+S stores nothing.
TEST_F(ActivityScreen, UserWithoutThePlanRightOnlyReads) {
    m_host.token = QString::fromStdString(m_server->signIn("rui"));
    m_host.planBranches = {};
    openActivity1();
    EXPECT_EQ(form->cboResp->currentText(), QStringLiteral("Ana Lima"));
    for (QWidget* w : std::initializer_list<QWidget*>{form->cboProcesso, form->cboResp, form->cboSituacao,
                                                      form->depInicio, form->medHoraIni, form->depFinal,
                                                      form->medHoraFin, form->depConclusao})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->sbtSalvar->isVisible());
    QTest::mouseClick(form->medHoraFin, Qt::LeftButton);
    QTest::keyClicks(form->medHoraFin, QStringLiteral("1"));
    pressCtrlS();
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 10)), "P", "1"}));
    EXPECT_TRUE(m_host.questions.isEmpty());
}

// Rule: a save of a version another planner changed since is refused with the server's message
// and writes nothing; the screen offers to reopen the current version and shows it.
TEST_F(ActivityScreen, StaleSaveOffersTheCurrentVersion) {
    openActivity1();
    const std::string bia = m_server->signIn("bia");
    ASSERT_EQ(activity_test::status(m_server->save(bia, "1", 1, "VIS", "OP1", "I", at(2024, 3, 11, 8), at(2024, 3, 11, 9))),
              "ok");
    typeHour(form->medHoraFin, "0945");
    m_host.answers = {fw::TAnswer::Sim};
    pressCtrlS();
    ASSERT_EQ(m_host.questions.size(), 1);
    EXPECT_TRUE(m_host.questions.front().startsWith(QStringLiteral("A atividade foi alterada por bia em ")))
        << m_host.questions.front().toStdString();
    EXPECT_TRUE(m_host.questions.front().contains(QStringLiteral("nada foi gravado.")));
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 9)), "I", "2"}));
    EXPECT_EQ(form->cboSituacao->currentData().toString(), QStringLiteral("I"));
    EXPECT_EQ(form->medHoraFin->Text(), QStringLiteral("09:00"));
    EXPECT_EQ(form->lblVersao->text(), QStringLiteral("2"));
}

// Rule: a save that reached the server but whose answer was lost, and that the balancer sent
// again, comes back refused as changed; the stored activity then holds exactly what the screen
// sent, so the screen takes it as saved instead of asking.
TEST_F(ActivityScreen, SaveSentTwiceIsTakenAsSaved) {
    openActivity1();
    typeHour(form->medHoraFin, "0930");
    // The first delivery of the same save, as the balancer's first instance committed it.
    ASSERT_EQ(activity_test::status(m_server->save(m_host.token.toStdString(), "1", 1, "VIS", "OP1", "P",
                                                   at(2024, 3, 11, 8), at(2024, 3, 11, 9, 30))),
              "ok");
    pressCtrlS();
    EXPECT_TRUE(m_host.questions.isEmpty()) << m_host.questions.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(errorsShown());
    EXPECT_EQ(form->lblVersao->text(), QStringLiteral("2"));
    EXPECT_FALSE(form->Alterada());
}

// Rule: "Nova atividade" adds one to the same task from the values shown; a double click in the
// task's list switches to another activity.
TEST_F(ActivityScreen, NewActivityAndSwitchingInTheTasksList) {
    openActivity1();
    ASSERT_EQ(form->cdsAtividades->RecordCount(), 3);
    QTest::mouseClick(form->sbtNova, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("(nova)"));
    typeHour(form->medHoraIni, "1300");
    typeHour(form->medHoraFin, "1400");
    QTest::mouseClick(form->sbtSalvar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(errorsShown()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("4"));
    EXPECT_EQ(db::test::plainQuery(m_url, "SELECT CDOPERRESP, NRVERSAO FROM ATIVTAREFA WHERE NRTAREFA = 100 AND NRPLATIVTARE = 4"),
              (std::vector<std::vector<std::string>>{{"OP1", "1"}}));
    ASSERT_EQ(form->cdsAtividades->RecordCount(), 4);

    doubleClickRow(form->dsgAtividades, 1);
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("2"));
    EXPECT_EQ(form->cboSituacao->currentData().toString(), QStringLiteral("A"));
}

// Rule: opened without values the screen is empty, with fields to type a task and an activity;
// Abrir (or Enter) opens the one typed, and one that does not exist is said so.
TEST_F(ActivityScreen, OpenedEmptyTakesTheNumbersTyped) {
    launch({});
    EXPECT_TRUE(form->lblNumero->text().isEmpty());
    EXPECT_FALSE(form->cboProcesso->isEnabled());
    typeOver(form->edtTarefa, QStringLiteral("100"));
    typeOver(form->edtAtividade, QStringLiteral("9"));
    QTest::mouseClick(form->sbtAbrir, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_EQ(m_host.errors.front(), QStringLiteral("A atividade 9 da tarefa 100 não existe nesta filial."));
    typeOver(form->edtAtividade, QStringLiteral("2"));
    QTest::keyClick(form->edtAtividade, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("2"));
    EXPECT_TRUE(form->cboProcesso->isEnabled());
}

// Rule: a second launch shows the new activity, first asking about unsaved changes of the one
// shown: Cancelar keeps it, Não opens the new one without saving.
TEST_F(ActivityScreen, SecondLaunchAsksAboutUnsavedChanges) {
    openActivity1();
    typeHour(form->medHoraFin, "0915");
    m_host.answers = {fw::TAnswer::Cancelar};
    launch({QStringLiteral("VOR00200"), QStringLiteral("100"), QStringLiteral("2")});
    EXPECT_EQ(m_host.questions, QStringList{QStringLiteral("Salvar as alterações?")});
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("1"));
    EXPECT_EQ(form->medHoraFin->Text(), QStringLiteral("09:15"));

    m_host.answers = {fw::TAnswer::Nao};
    launch({QStringLiteral("VOR00200"), QStringLiteral("100"), QStringLiteral("2")});
    EXPECT_EQ(form->lblNumero->text(), QStringLiteral("2"));
    EXPECT_EQ(stored1(), (std::vector<std::string>{ole(at(2024, 3, 11, 10)), "P", "1"}));
}

}  // namespace
}  // namespace vor::test
