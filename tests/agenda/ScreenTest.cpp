// The agenda screen driven through its widgets, as a planner uses it, against a real server
// in-process over the small branch of Fixture.h (with the activity object the agenda saves
// through), with a recording host.
#include "Fixture.h"

#include "agenda/Cli_Vor00222.h"
#include "common/RecordingHost.h"
#include "framework/ActivityChanges.h"
#include "framework/Guard.h"
#include "framework/Package.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::test {
namespace {

using agenda::AgendaActivity;

std::int64_t minutes(double t) { return agenda::minutesOf(t); }

class AgendaScreen : public ::testing::Test {
protected:
    AgendaServer& server() { return m_server; }
    void SetUp() override { m_host.serverPort = server().port(); }
    void TearDown() override {
        frmAgenda = nullptr;
        boAgendaCriado = false;
    }

    // Starts the package as LoadBPL does, with values.
    void open(const QVariantList& values) {
        Cli_Vor00222_Initialize();
        {
            const fw::LaunchValues launch(values);
            fw::runGuarded([] { CriaAgenda(); });
        }
        ASSERT_NE(frmAgenda, nullptr);
        form = frmAgenda;
        QApplication::setActiveWindow(&m_host.window());
        QApplication::processEvents();
        ASSERT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(u'\n').toStdString();
    }
    void click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The activities shown, as "task/number hh:mm" of their starts, in the view's order.
    [[nodiscard]] QStringList shown() const {
        QStringList out;
        for (const AgendaActivity& a : form->agdAgenda->activities())
            out << a.task + u'/' + a.activity + u' ' + fw::toQDateTime(a.start).toString(QStringLiteral("dd hh:mm"));
        return out;
    }
    [[nodiscard]] int indexOf(const char* task, const char* number) const {
        const auto& all = form->agdAgenda->activities();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].task == QLatin1String(task) && all[i].activity == QLatin1String(number)) return static_cast<int>(i);
        return -1;
    }
    [[nodiscard]] QRect block(const char* task, const char* number) const {
        return form->agdAgenda->pieceRects(indexOf(task, number)).value(0);
    }
    // Presses at from and drags minutesDown; meanwhile runs halfway (after the first half of the
    // moves) when given.
    void dragBy(QPoint from, int minutesDown, const std::function<void()>& halfway = {}) {
        QWidget* surface = form->agdAgenda->viewport();
        const QPoint to = from + QPoint(0, minutesDown * form->agdAgenda->hourHeight() / 60);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QTest::mouseMove(surface, from + (to - from) * i / 4);
            if (i == 2 && halfway) halfway();
        }
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
    [[nodiscard]] const AgendaActivity& shownActivity(const char* task, const char* number) const {
        return form->agdAgenda->activities()[static_cast<std::size_t>(indexOf(task, number))];
    }

    AgendaServer m_server;
    RecordingHost m_host;
    TfrmAgenda* form = nullptr;
};

// A launch with an operator and a day shows that operator's day.
TEST_F(AgendaScreen, ALaunchOpensThatOperatorsDay) {
    open({QStringLiteral("000102"), QDate(2024, 3, 11)});
    EXPECT_EQ(form->cbxOperador->currentText(), QStringLiteral("Bruno Sá"));
    EXPECT_EQ(form->depData->lineEdit()->text(), QStringLiteral("11/03/2024"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2/1 11 13:00")});
    EXPECT_EQ(agenda::blockText(form->agdAgenda->activities()[0]), QStringLiteral("13:00–13:30 Visita · Loja Nova"));
    EXPECT_EQ(form->agdAgenda->topMinute(), 7 * 60);
}

// Without values (or with an empty code) the agenda shows the branch's first responsible
// operator on the server's day, all four situations, the task's reference in the text.
TEST_F(AgendaScreen, WithoutValuesTheFirstOperatorOnTheServersDay) {
    open({});
    EXPECT_EQ(form->cbxOperador->currentText(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(form->depData->lineEdit()->text(), QStringLiteral("11/03/2024"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("1/1 11 09:00"), QStringLiteral("1/2 11 10:00"),
                                    QStringLiteral("1/3 11 14:00")}));
    EXPECT_EQ(agenda::blockText(form->agdAgenda->activities()[0]),
              QStringLiteral("09:00–10:30 Visita · Padaria Estrela · Contrato 7"));
    // The two overlapping ones side by side.
    EXPECT_LT(block("1", "1").right(), block("1", "2").left());
}

// "Semana" shows Sunday to Saturday around the day; previous and next go a week, "Hoje" back
// to the server's day, "Dia" one day, previous a day.
TEST_F(AgendaScreen, TheWeekRunsFromSundayAndTheButtonsMoveThroughIt) {
    open({QString(), QDate(2024, 3, 11)});
    click(form->sbtSemana);
    EXPECT_EQ(form->viewStart(), march(10));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("1/1 11 09:00"), QStringLiteral("1/2 11 10:00"),
                                    QStringLiteral("1/3 11 14:00"), QStringLiteral("1/4 12 16:00")}));
    EXPECT_EQ(form->agdAgenda->pieceRects(indexOf("1", "4")).size(), 2);  // Tuesday night and Wednesday morning
    click(form->sbtProximo);
    EXPECT_EQ(form->viewStart(), march(17));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("1/5 17 08:00")});
    click(form->sbtHoje);
    EXPECT_EQ(form->viewStart(), march(10));
    click(form->sbtDia);
    EXPECT_EQ(form->viewStart(), march(11));
    click(form->sbtAnterior);
    EXPECT_EQ(form->depData->lineEdit()->text(), QStringLiteral("10/03/2024"));
    EXPECT_TRUE(shown().isEmpty());
}

// Another operator by the keys on the pick list; another day typed into the date edit.
TEST_F(AgendaScreen, TheOperatorAndTheDayArePickedOnTheScreen) {
    open({});
    form->cbxOperador->setFocus();
    QTest::keyClick(form->cbxOperador, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2/1 11 13:00")});
    QTest::keyClick(form->cbxOperador, Qt::Key_Up);
    QLineEdit* date = form->depData->lineEdit();
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, QStringLiteral("12/03/2024"));
    QTest::keyClick(date, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("1/4 12 16:00")});
}

// A drop saves at once: the stored row moves by exactly the time dragged, at a new version.
TEST_F(AgendaScreen, ADropChangesTheStoredRowByTheDraggedTime) {
    open({});
    const AgendaServer::Stored before = server().stored("1", "1");
    dragBy(block("1", "1").center(), 120);
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(u'\n').toStdString();
    const AgendaServer::Stored after = server().stored("1", "1");
    EXPECT_EQ(minutes(after.start) - minutes(before.start), 120);
    EXPECT_EQ(minutes(after.end) - minutes(before.end), 120);
    EXPECT_EQ(after.version, before.version + 1);
    EXPECT_EQ(minutes(shownActivity("1", "1").start), minutes(march(11, 11)));
    EXPECT_EQ(server().calls("SalvaAtividade"), 1u);
}

// The bottom edge changes the end alone, in the database too; a key moves the whole block.
TEST_F(AgendaScreen, AnEdgeAndAKeySaveWhatTheyChanged) {
    open({});
    const QRect r = block("1", "2");  // 10:00-12:00
    dragBy(QPoint(r.center().x(), r.bottom() - 1), 45);
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10)));
    EXPECT_EQ(minutes(server().stored("1", "2").end), minutes(march(11, 12, 45)));
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10, 15)));
    EXPECT_EQ(minutes(server().stored("1", "2").end), minutes(march(11, 13)));
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(u'\n').toStdString();
}

// Another planner saves while the drag is under way: the drop carries the version read when
// the drag began, the server refuses it with its message, and the block goes where the
// database has it; nothing of the drag is written.
TEST_F(AgendaScreen, AStaleVersionsDropIsPutBackWithTheMessage) {
    open({});
    dragBy(block("1", "1").center(), 60, [&] { server().otherPlannerMoves("1", "1", march(11, 15), march(11, 16)); });
    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_TRUE(m_host.errors[0].startsWith(QStringLiteral("A atividade foi alterada por bia em"))) << m_host.errors[0].toStdString();
    EXPECT_EQ(minutes(server().stored("1", "1").start), minutes(march(11, 15)));
    EXPECT_EQ(minutes(shownActivity("1", "1").start), minutes(march(11, 15)));
}

// A change saved after the agenda was read is never overwritten by a drag that starts from the
// old place: the press reads the activity, finds it moved, and shows where it is now.
TEST_F(AgendaScreen, AChangeMadeAfterTheAgendaWasReadIsNotOverwritten) {
    open({});
    server().otherPlannerMoves("1", "1", march(11, 15), march(11, 16));
    dragBy(block("1", "1").center(), 60);
    EXPECT_EQ(server().calls("SalvaAtividade"), 0u);
    EXPECT_EQ(minutes(server().stored("1", "1").start), minutes(march(11, 15)));
    EXPECT_EQ(minutes(shownActivity("1", "1").start), minutes(march(11, 15)));
    EXPECT_TRUE(form->lblAviso->isVisible());
}

// A user without the plan right sees the agenda and cannot move a block; and where the host
// believes in a right the server no longer grants, the server's refusal puts the block back.
TEST_F(AgendaScreen, AReadOnlyUserCannotMoveABlock) {
    m_host.planBranches.clear();
    open({});
    EXPECT_TRUE(form->lblSomenteLeitura->isVisible());
    const QRect before = block("1", "2");
    dragBy(before.center(), 60);
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Down);
    EXPECT_EQ(server().calls("SalvaAtividade"), 0u);
    EXPECT_EQ(block("1", "2"), before);
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10)));
}

TEST_F(AgendaScreen, TheServersRefusalOfTheRightPutsTheBlockBack) {
    server().access().setPlan(false);
    open({});
    const QRect before = block("1", "2");
    dragBy(before.center(), 60);
    EXPECT_EQ(m_host.errors, QStringList{QStringLiteral("Você não pode alterar atividades da filial 0001.")});
    EXPECT_EQ(block("1", "2"), before);
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10)));
}

// Ctrl+Z saves the previous times again; when someone changed the activity since, it is
// refused with the server's message and their change stays.
TEST_F(AgendaScreen, CtrlZUndoesTheLastChangeUnlessSomeoneChangedItSince) {
    open({});
    dragBy(block("1", "2").center(), 30);
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10, 30)));
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 10)));
    EXPECT_EQ(minutes(server().stored("1", "2").end), minutes(march(11, 12)));
    EXPECT_EQ(minutes(shownActivity("1", "2").start), minutes(march(11, 10)));
    EXPECT_EQ(server().calls("SalvaAtividade"), 2u);

    dragBy(block("1", "2").center(), 60);
    server().otherPlannerMoves("1", "2", march(11, 17), march(11, 18));
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_TRUE(m_host.errors[0].startsWith(QStringLiteral("A atividade foi alterada por bia em")));
    EXPECT_EQ(minutes(server().stored("1", "2").start), minutes(march(11, 17)));
    EXPECT_EQ(minutes(shownActivity("1", "2").start), minutes(march(11, 17)));
}

// A change saved elsewhere in this host reaches the agenda through the framework's notice: it
// reads again and keeps the selected block and the scroll position; a notice about another
// operator reads nothing.
TEST_F(AgendaScreen, ANoticeOfAChangeReadsAgainKeepingSelectionAndScroll) {
    open({});
    QTest::mouseClick(form->agdAgenda->viewport(), Qt::LeftButton, {}, block("1", "3").center());
    const int top = form->agdAgenda->topMinute();
    const std::size_t reads = server().calls("GetAtividade");
    fw::ActivityChanges::instance().publish({QStringLiteral("0001"), QStringLiteral("000102"), march(11), march(12)});
    EXPECT_EQ(server().calls("GetAtividade"), reads);

    server().otherPlannerMoves("1", "1", march(11, 15), march(11, 16));
    fw::ActivityChanges::instance().publish({QStringLiteral("0001"), QStringLiteral("000101"), march(11, 9), march(11, 16)});
    EXPECT_EQ(server().calls("GetAtividade"), reads + 1);
    EXPECT_EQ(minutes(shownActivity("1", "1").start), minutes(march(11, 15)));
    ASSERT_GE(form->agdAgenda->selected(), 0);
    EXPECT_EQ(form->agdAgenda->activities()[static_cast<std::size_t>(form->agdAgenda->selected())].activity,
              QStringLiteral("3"));
    EXPECT_EQ(form->agdAgenda->topMinute(), top);
}

// The agenda's own save tells the other screens, for the span before and after.
TEST_F(AgendaScreen, ASaveTellsTheOtherScreens) {
    open({});
    std::vector<fw::TActivityChange> heard;
    const auto connection = QObject::connect(&fw::ActivityChanges::instance(), &fw::ActivityChanges::changed,
                                             [&](const fw::TActivityChange& c) { heard.push_back(c); });
    dragBy(block("1", "1").center(), 120);
    QObject::disconnect(connection);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].branch, QStringLiteral("0001"));
    EXPECT_EQ(heard[0].operatorCode, QStringLiteral("000101"));
    EXPECT_EQ(minutes(heard[0].start), minutes(march(11, 9)));
    EXPECT_EQ(minutes(heard[0].end), minutes(march(11, 12, 30)));
}

// A double click opens the activity screen with the three values the day list passes.
TEST_F(AgendaScreen, ADoubleClickOpensTheActivity) {
    open({});
    QTest::mouseDClick(form->agdAgenda->viewport(), Qt::LeftButton, {}, block("1", "3").center());
    ASSERT_EQ(m_host.launches.size(), 1u);
    EXPECT_EQ(m_host.launches[0].name, QStringLiteral("VOR02300"));
    EXPECT_EQ(m_host.launches[0].params,
              (QVariantList{QStringLiteral("VOR00200"), QStringLiteral("1"), QStringLiteral("3")}));
}

// A later launch moves the open agenda to its operator and day.
TEST_F(AgendaScreen, ASecondLaunchMovesTheOpenAgenda) {
    open({});
    {
        const fw::LaunchValues launch({QStringLiteral("000102"), QDate(2024, 3, 11)});
        fw::runGuarded([] { CriaAgenda(); });
    }
    EXPECT_EQ(frmAgenda, form);
    EXPECT_EQ(form->cbxOperador->currentText(), QStringLiteral("Bruno Sá"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2/1 11 13:00")});
}

}  // namespace
}  // namespace vor::test
