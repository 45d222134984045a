// The agenda screen driven through its widgets, as a planner uses it, against a real server
// in-process over the small branch of Fixture.h, with a recording host. Where it saves is a
// recording double here; the saves through the activity object are tested beside it.
#include "Fixture.h"

#include "agenda/Cli_Vor00222.h"
#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "framework/Package.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::test {
namespace {

using agenda::AgendaActivity;
using agenda::SaveOutcome;
using agenda::StoredActivity;

// What the screen asked its store, and how the store answers.
struct StoreLog {
    struct Save {
        QString branch;
        StoredActivity activity;
        double start = 0, end = 0;
    };
    bool plan = true;
    std::vector<Save> saves;
    std::function<SaveOutcome(const Save&)> answer;
};

class RecordingStore : public agenda::ActivityStore {
public:
    explicit RecordingStore(StoreLog& log) : m_log(log) {}
    bool mayPlan(const QString&) override { return m_log.plan; }
    SaveOutcome save(const QString& branch, const StoredActivity& activity, double start, double end) override {
        m_log.saves.push_back({branch, activity, start, end});
        if (m_log.answer) return m_log.answer(m_log.saves.back());
        return {true, {}, activity.version + 1};
    }

private:
    StoreLog& m_log;
};

std::int64_t minutes(double t) { return agenda::minutesOf(t); }

class AgendaScreen : public ::testing::Test {
protected:
    static AgendaServer& server() {
        static AgendaServer s;
        return s;
    }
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
        form->setStore(std::make_unique<RecordingStore>(store));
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
    void dragBy(QPoint from, int minutesDown) {
        QWidget* surface = form->agdAgenda->viewport();
        const QPoint to = from + QPoint(0, minutesDown * form->agdAgenda->hourHeight() / 60);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(surface, from + (to - from) * i / 4);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }

    RecordingHost m_host;
    StoreLog store;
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

// A drop saves at once, the activity as read and the times moved by exactly what was dragged.
TEST_F(AgendaScreen, ADropSavesTheDraggedTimesAtOnce) {
    open({});
    dragBy(block("1", "1").center(), 120);
    ASSERT_EQ(store.saves.size(), 1u);
    const StoreLog::Save& save = store.saves[0];
    EXPECT_EQ(save.branch, QStringLiteral("0001"));
    EXPECT_EQ(save.activity.shown.task, QStringLiteral("1"));
    EXPECT_EQ(save.activity.shown.activity, QStringLiteral("1"));
    EXPECT_EQ(minutes(save.activity.shown.start), minutes(march(11, 9)));
    EXPECT_EQ(minutes(save.start), minutes(march(11, 11)));
    EXPECT_EQ(minutes(save.end), minutes(march(11, 12, 30)));
    EXPECT_TRUE(m_host.errors.isEmpty());
}

// A refused save shows the server's message and puts the block back where the database has it.
TEST_F(AgendaScreen, ARefusedSaveShowsTheMessageAndPutsTheBlockBack) {
    open({});
    const QString refusal = QStringLiteral("A atividade foi alterada por bia em 11/03/2024 09:40 depois que você a abriu; "
                                           "nada foi gravado.");
    store.answer = [&](const StoreLog::Save&) { return SaveOutcome{false, refusal, 0}; };
    const QRect before = block("1", "1");
    dragBy(before.center(), 60);
    ASSERT_EQ(store.saves.size(), 1u);
    EXPECT_EQ(m_host.errors, QStringList{refusal});
    EXPECT_EQ(block("1", "1"), before);
    EXPECT_EQ(minutes(form->agdAgenda->activities()[static_cast<std::size_t>(indexOf("1", "1"))].start),
              minutes(march(11, 9)));
}

// A user without the plan right sees the agenda and cannot move a block.
TEST_F(AgendaScreen, AReadOnlyUserCannotMoveABlock) {
    store.plan = false;
    open({});
    EXPECT_TRUE(form->lblSomenteLeitura->isVisible());
    const QRect before = block("1", "2");
    dragBy(before.center(), 60);
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Down);
    EXPECT_TRUE(store.saves.empty());
    EXPECT_EQ(block("1", "2"), before);
}

// Ctrl+Z saves the previous times again, with the version the change left.
TEST_F(AgendaScreen, CtrlZSavesThePreviousTimes) {
    open({});
    store.answer = [](const StoreLog::Save&) { return SaveOutcome{true, {}, 8}; };
    dragBy(block("1", "2").center(), 30);
    ASSERT_EQ(store.saves.size(), 1u);
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(store.saves.size(), 2u);
    const StoreLog::Save& undo = store.saves[1];
    EXPECT_EQ(undo.activity.version, 8);
    EXPECT_EQ(minutes(undo.activity.shown.start), minutes(march(11, 10, 30)));
    EXPECT_EQ(minutes(undo.start), minutes(march(11, 10)));
    EXPECT_EQ(minutes(undo.end), minutes(march(11, 12)));
    // Nothing more to undo.
    QTest::keyClick(form->agdAgenda->viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(store.saves.size(), 2u);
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
