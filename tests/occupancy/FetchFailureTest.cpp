// A fetch for another operator that fails or is cancelled never leaves the previous operator's
// rows under the new one's name: the views empty, the page says whose activities could not be
// fetched, and the planner asks again with a click on that line, F5 or a click on the operator.
#include "ScreenFixture.h"

#include "framework/CallWait.h"

#include <QTabBar>
#include <QTimer>

namespace vor::test {
namespace {

using namespace std::chrono_literals;

class FetchFailure : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 2);
        fw::CallWait::setCancelDelay(200ms);
    }
    void TearDown() override {
        fw::CallWait::setCancelDelay(2000ms);
        server().database().releaseHeld();
        ScreenTest::TearDown();
    }

    // The operator codes of the rows the day list holds.
    [[nodiscard]] std::set<std::string> dayListOperators() const {
        std::set<std::string> codes;
        if (!form->cdsAtividade->Active()) return codes;
        const int column = form->cdsAtividade->FieldIndex(QStringLiteral("CDOPERRESP"));
        for (int r = 0; r < form->cdsAtividade->RecordCount(); ++r)
            codes.insert(form->cdsAtividade->cellText(r, column).trimmed().toStdString());
        return codes;
    }
    [[nodiscard]] int weekCellsFilled() const {
        int filled = 0;
        for (int c = 1; c < form->stgSemana->ColCount(); ++c)
            for (int r = 1; r < form->stgSemana->RowCount(); ++r)
                if (!form->stgSemana->Cells(c, r).isEmpty()) ++filled;
        return filled;
    }
    [[nodiscard]] QString operatorAt(int row, const char* field) const {
        const int column = form->cdsResp->FieldIndex(QLatin1String(field));
        return form->cdsResp->cellText(row, column).trimmed();
    }
    void clickOperatorRow(int row) {
        QTest::mouseClick(form->dsgPadrao->viewport(), Qt::LeftButton, {}, form->dsgPadrao->cellRect(row, 1).center());
        QApplication::processEvents();
    }
    void pickPage(fw::TTabSheet* page) {
        QTabBar* tabs = form->pgcAtividade->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page->PageIndex()).center());
        QApplication::processEvents();
    }
};

enum class Ending { Deadline, Cancelar };
enum class Retry { ClickTheLine, F5, ClickTheOperator };

// Beatriz's views are up, on the page in front; the server takes the fetch for Cláudia and stays
// silent, and the call ends by its deadline or by Cancelar. Cláudia is current, the day list, the
// week grid and the month's marks hold none of Beatriz's rows, and the page says so by name.
// Asking again once the server answers shows Cláudia's activities and takes the line away.
TEST_F(FetchFailure, FailedFetchForAnotherOperatorShowsNoneOfThePreviousRows) {
    const struct {
        const char* page;
        Ending ending;
        Retry retry;
    } cases[] = {
        {"tshDia", Ending::Deadline, Retry::ClickTheLine},
        {"tshSemana", Ending::Cancelar, Retry::F5},
        {"tshMes", Ending::Deadline, Retry::ClickTheOperator},
        {"tshDia", Ending::Cancelar, Retry::ClickTheOperator},
    };
    const int first = form->cdsResp->RecNo();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.ending == Ending::Deadline ? ", deadline" : ", Cancelar"));
        server().database().releaseHeld();
        form->netPlanilhaOcup->Timeouts.read = c.ending == Ending::Deadline ? 600ms : 20s;
        clickOperatorRow(first);
        auto* page = form->findChild<fw::TTabSheet*>(QLatin1String(c.page));
        pickPage(page);
        const QString previous = operatorAt(first, "CDOPERADOR");
        ASSERT_EQ(dayListOperators(), std::set<std::string>{previous.toStdString()});
        if (page == form->tshSemana) ASSERT_GT(weekCellsFilled(), 0);
        if (page == form->tshMes) ASSERT_GT(form->cdsAtiviGeral->RecordCount(), 0);
        ASSERT_FALSE(form->fetchFailure->isVisible());

        const int next = first + 1;
        const QString name = operatorAt(next, "NMOPERADOR");
        server().database().holdMethod("GetAtividade");
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* cancel = fw::CallWait::offeredCancel();
            if (c.ending != Ending::Cancelar || !cancel || !cancel->isVisible()) return;
            user.stop();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        user.start();
        clearRecords();
        clickOperatorRow(next);
        user.stop();

        EXPECT_EQ(form->cdsResp->RecNo(), next);
        EXPECT_EQ(form->dbtNome->text().trimmed(), name);
        EXPECT_TRUE(dayListOperators().empty());
        EXPECT_EQ(form->dsgAtividade->model() ? form->dsgAtividade->model()->rowCount() : 0, 0);
        EXPECT_EQ(weekCellsFilled(), 0);
        EXPECT_EQ(form->cdsAtiviGeral->Active() ? form->cdsAtiviGeral->RecordCount() : 0, 0);
        EXPECT_TRUE(form->fetchFailure->isVisible());
        EXPECT_TRUE(form->fetchFailure->text().startsWith(
            QStringLiteral("Não foi possível buscar as atividades de %1.").arg(name)))
            << form->fetchFailure->text().toStdString();
        EXPECT_EQ(m_host.reports.size(), 1);

        server().database().releaseHeld();
        clearRecords();
        switch (c.retry) {
            case Retry::ClickTheLine: QTest::mouseClick(form->fetchFailure, Qt::LeftButton); break;
            case Retry::F5: QTest::keyClick(form->dsgPadrao, Qt::Key_F5); break;
            case Retry::ClickTheOperator: clickOperatorRow(next); break;
        }
        QApplication::processEvents();
        EXPECT_EQ(server().methods().front(), "GetAtividade");
        EXPECT_EQ(dayListOperators(), std::set<std::string>{operatorAt(next, "CDOPERADOR").toStdString()});
        EXPECT_FALSE(form->fetchFailure->isVisible());
        EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
    }
}

// A failed fetch for the operator already shown keeps that operator's rows: they are the right
// person's, only perhaps not the latest.
TEST_F(FetchFailure, FailedFetchForTheSameOperatorKeepsItsRows) {
    const QString shown = operatorAt(form->cdsResp->RecNo(), "CDOPERADOR");
    const auto before = dayListOperators();
    ASSERT_EQ(before, std::set<std::string>{shown.toStdString()});
    const int rows = form->cdsAtividade->RecordCount();
    form->netPlanilhaOcup->Timeouts.read = 500ms;
    server().database().holdMethod("GetAtividade");
    QTest::mouseClick(form->tbtConcluida, Qt::LeftButton);
    EXPECT_EQ(m_host.reports.size(), 1);
    EXPECT_EQ(form->cdsAtividade->RecordCount(), rows);
    EXPECT_EQ(dayListOperators(), before);
}

}  // namespace
}  // namespace vor::test
