#include "ScreenFixture.h"

#include <QTabBar>

namespace vor::test {
namespace {

// What the user does to leave the field at fault.
enum class Gesture { ClickOperator, ClickWeekTab, ClickMonthTab, ClickDayList, CtrlPageDown, CtrlTab, TabOut };

const char* gestureName(Gesture g) {
    switch (g) {
        case Gesture::ClickOperator: return "click on another operator";
        case Gesture::ClickWeekTab: return "click on the Semana tab";
        case Gesture::ClickMonthTab: return "click on the Mês tab";
        case Gesture::ClickDayList: return "click on another row of the day list";
        case Gesture::CtrlPageDown: return "Ctrl+PgDn";
        case Gesture::CtrlTab: return "Ctrl+Tab";
        case Gesture::TabOut: return "Tab out of the panel";
    }
    return "?";
}

class FocusHold : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 1);
        m_start = form->depInicio->Text();
        m_end = form->depFinal->Text();
    }

    // Puts the default period back and the focus on field, as the user left it.
    void validPeriodIn(QWidget* field) {
        form->depInicio->setText(m_start);
        form->medHoraIni->setText(QStringLiteral("08:00"));
        form->depFinal->setText(m_end);
        form->medHoraFin->setText(QStringLiteral("18:00"));
        focus(field);
    }
    // The day before the period's start, as typed.
    [[nodiscard]] QString dayBeforeStart() const { return fw::DateToStr(fw::StrToDate(m_start) - 1); }

    QString m_start;
    QString m_end;

    // Types text over a field's whole content, as a user does; an empty text clears it.
    static void typeOver(QWidget* field, const QString& text) {
        if (auto* date = qobject_cast<fw::TDateEditPlus*>(field)) {
            date->lineEdit()->selectAll();
            if (text.isEmpty())
                QTest::keyClick(date->lineEdit(), Qt::Key_Backspace);
            else
                QTest::keyClicks(date->lineEdit(), text);
            return;
        }
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, text);  // digits; the mask skips its colon
    }

    void perform(Gesture g, QWidget* from) {
        QTabBar* tabs = form->pgcAtividade->tabBar();
        switch (g) {
            case Gesture::ClickOperator: {
                const int row = (form->cdsResp->RecNo() + 1) % form->cdsResp->RecordCount();
                QTest::mouseClick(form->dsgPadrao->viewport(), Qt::LeftButton, {}, form->dsgPadrao->cellRect(row, 1).center());
                break;
            }
            case Gesture::ClickWeekTab:
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form->tshSemana->PageIndex()).center());
                break;
            case Gesture::ClickMonthTab:
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(form->tshMes->PageIndex()).center());
                break;
            case Gesture::ClickDayList: {
                const int row = (form->cdsAtividade->RecNo() + 1) % form->cdsAtividade->RecordCount();
                QTest::mouseClick(form->dsgAtividade->viewport(), Qt::LeftButton, {},
                                  form->dsgAtividade->cellRect(row, 2).center());
                break;
            }
            case Gesture::CtrlPageDown: QTest::keyClick(focused(), Qt::Key_PageDown, Qt::ControlModifier); break;
            case Gesture::CtrlTab: QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier); break;
            case Gesture::TabOut:
                // The panel's first field is left backwards, its last forwards.
                QTest::keyClick(focused(), Qt::Key_Tab, from == form->depInicio ? Qt::ShiftModifier : Qt::NoModifier);
                break;
        }
        QApplication::processEvents();
    }
};

// A failed check holds the click or the key that tried to take the focus out of the period
// panel: one message, the focus on the field at fault, no call to the server, and the page,
// the current operator and the day list's row stay as they were.
TEST_F(FocusHold, FailedCheckHoldsTheClickOrKey) {
    ASSERT_GT(form->cdsAtividade->RecordCount(), 1);
    const struct {
        const char* field;  // the field the user types into, the focus in it
        const char* typed;  // "" clears the field; nullptr: the day before the start
        const char* message;
        bool dateEditsOwn;  // the date edit's own message, reported from its exception
        const char* focusOn;
    } faults[] = {
        {"depInicio", "31/02/2024", "'31/02/2024' não é uma data válida", true, "depInicio"},
        {"depFinal", "01/01/1800", "'01/01/1800' está fora das datas aceitas: de 30/12/1899 a 31/12/9999.", true,
         "depFinal"},
        {"depInicio", "", "Data inicial deve ser informada.", false, "depInicio"},
        {"depFinal", nullptr, "Data final deve ser maior que a data inicial.", false, "depInicio"},
        {"medHoraIni", "2500", "Hora inicial inválida", false, "medHoraIni"},
        {"medHoraFin", "2599", "Hora final inválida.", false, "medHoraFin"},
    };
    const Gesture gestures[] = {Gesture::ClickOperator, Gesture::ClickWeekTab, Gesture::ClickMonthTab,
                                Gesture::ClickDayList,  Gesture::CtrlPageDown, Gesture::CtrlTab,
                                Gesture::TabOut};
    for (const auto& fault : faults) {
        auto* field = form->findChild<QWidget*>(QLatin1String(fault.field));
        auto* focusOn = form->findChild<QWidget*>(QLatin1String(fault.focusOn));
        ASSERT_TRUE(field && focusOn);
        for (Gesture g : gestures) {
            // Tab from the middle fields moves inside the panel: no panel check.
            if (g == Gesture::TabOut && field != form->depInicio && field != form->medHoraFin) continue;
            const QString typed = fault.typed ? QString::fromUtf8(fault.typed) : dayBeforeStart();
            SCOPED_TRACE(std::string(fault.field) + " \"" + typed.toStdString() + "\", " + gestureName(g));
            validPeriodIn(field);
            typeOver(field, typed);
            const int recNo = form->cdsResp->RecNo();
            const int dayRow = form->cdsAtividade->RecNo();
            const int gridRow = form->dsgPadrao->currentIndex().row();
            clearRecords();

            perform(g, field);

            const QStringList shown = fault.dateEditsOwn ? m_host.reports : m_host.errors;
            EXPECT_EQ(shown, QStringList{QString::fromUtf8(fault.message)});
            EXPECT_EQ(m_host.errors.size() + m_host.reports.size(), 1);
            EXPECT_TRUE(hasFocusIn(focusOn)) << (focused() ? focused()->objectName().toStdString() : "none");
            EXPECT_TRUE(server().calls().empty()) << server().methods().front();
            EXPECT_EQ(form->pgcAtividade->ActivePage(), form->tshDia);
            EXPECT_EQ(form->cdsResp->RecNo(), recNo);
            EXPECT_EQ(form->dsgPadrao->currentIndex().row(), gridRow);
            EXPECT_EQ(form->cdsAtividade->RecNo(), dayRow);
            EXPECT_TRUE(m_host.launches.empty());
        }
    }
}

// With a valid period the same gestures go through: the panel's exit fetches the day list,
// then the click or key does its own work.
TEST_F(FocusHold, ValidPeriodLetsTheGestureThrough) {
    ASSERT_GT(form->cdsAtividade->RecordCount(), 1);
    const struct {
        Gesture gesture;
        const char* page;
        std::vector<std::string> methods;
        bool operatorMoves;
    } cases[] = {
        {Gesture::ClickOperator, "tshDia", {"GetAtividade", "GetAtividade"}, true},
        {Gesture::ClickWeekTab, "tshSemana", {"GetAtividade", "GetDiasAtividade"}, false},
        {Gesture::ClickMonthTab, "tshMes", {"GetAtividade", "GetAtiviGeral"}, false},
        {Gesture::CtrlPageDown, "tshSemana", {"GetAtividade", "GetDiasAtividade"}, false},
        {Gesture::CtrlTab, "tshSemana", {"GetAtividade", "GetDiasAtividade"}, false},
        {Gesture::TabOut, "tshDia", {"GetAtividade"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gestureName(c.gesture));
        validPeriodIn(form->medHoraFin);
        QTest::keyClick(form->medHoraFin, Qt::Key_Home);
        QTest::keyClicks(form->medHoraFin, QStringLiteral("1900"));
        const int recNo = form->cdsResp->RecNo();
        clearRecords();

        perform(c.gesture, form->medHoraFin);

        EXPECT_TRUE(m_host.errors.isEmpty());
        EXPECT_TRUE(m_host.reports.isEmpty());
        EXPECT_EQ(server().methods(), c.methods);
        EXPECT_EQ(form->pgcAtividade->ActivePage()->objectName(), QLatin1String(c.page));
        EXPECT_EQ(form->cdsResp->RecNo() != recNo, c.operatorMoves);
        EXPECT_FALSE(hasFocusIn(form->panTopo));
    }
}

}  // namespace
}  // namespace vor::test
