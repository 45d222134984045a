#include "FilterFixture.h"
#include "occupancy/ScreenShots.h"

#include "framework/Services.h"

#include <QFile>
#include <QTest>
#include <algorithm>

namespace vor::test {
namespace {

using Dialog = TfrmFiltroPlanilhaOcup;

// One criterion of the dialog, as the tables below walk them.
struct Criterion {
    const char* name;
    fw::TRadioButton* Dialog::*todos;
    fw::TRadioButton* Dialog::*lista;
    fw::TBtnPesquisa* Dialog::*search;
    QString Dialog::*codes;
    bool Dialog::*confirmed;
    QString Dialog::*confirmedCodes;
    QString title;  // the pick list's title
};

const Criterion kDept{"department", &Dialog::rbtTodosDep, &Dialog::rbtListaDep, &Dialog::btpDep, &Dialog::stDept,
                      &Dialog::boDeptConf, &Dialog::stDeptConf, QStringLiteral("Departamento")};
const Criterion kTeam{"team", &Dialog::rbtTodosEq, &Dialog::rbtListaEq, &Dialog::btpEquipe, &Dialog::stEquipe,
                      &Dialog::boEquipeConf, &Dialog::stEquipeConf, QStringLiteral("Equipe")};
const Criterion kJob{"job title", &Dialog::rbtTodosCargo, &Dialog::rbtListaCargo, &Dialog::btpCargo, &Dialog::stCargo,
                     &Dialog::boCargoConf, &Dialog::stCargoConf, QStringLiteral("Cargo")};
const Criterion kCriteria[] = {kDept, kTeam, kJob};

void userClick(fw::TRadioButton* radio) { QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2)); }

// Codes that select operators in every branch of the demo data.
const QString kDeptCodes = QStringLiteral("'ENG','QUA','SUP','IMP'");
const QString kTeamCodes = QStringLiteral("'DEV-ERP','QA','SUP-N1','SUP-N2','IMPL-SUL','IMPL-SE'");
const QString kJobCodes = QStringLiteral("'AN01','AN02','PROG','TEST','CONS','COOR'");

// The first show: "Todos" in all three boxes, the search buttons disabled, no codes; the
// dialog laid out as described (client area, boxes, tab order department, job title, team).
TEST_F(FilterDialogTest, FirstShowHasAllOnTodosWithoutCodes) {
    withDialog([&](Dialog& d) {
        EXPECT_EQ(d.size(), QSize(318, 146));
        EXPECT_EQ(d.Caption(), QStringLiteral("Filtro Planilha de Ocupação"));
        EXPECT_EQ(d.ScreenCode(), QStringLiteral("VOR00221"));
        for (const Criterion& c : kCriteria) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE((d.*c.todos)->Checked());
            EXPECT_FALSE((d.*c.lista)->Checked());
            EXPECT_FALSE((d.*c.search)->isEnabled());
            EXPECT_EQ((d.*c.search)->Associate(), d.*c.lista);
            EXPECT_TRUE(fw::EmptyString(d.*c.codes));
            EXPECT_FALSE(d.*c.confirmed);
        }
        const struct {
            QWidget* box;
            QRect geometry;
        } boxes[] = {{d.GroupBox1, {5, 7, 124, 67}}, {d.grbCargo, {5, 74, 124, 67}}, {d.grbEquipe, {132, 7, 124, 67}}};
        for (const auto& b : boxes) {
            EXPECT_EQ(b.box->parentWidget(), d.grbFiltroPadrao) << b.box->objectName().toStdString();
            EXPECT_EQ(b.box->geometry(), b.geometry) << b.box->objectName().toStdString();
        }
        // Tab order: the first radio of each box as the focus chain meets them.
        std::vector<QWidget*> met;
        QWidget* w = d.rbtTodosDep;
        for (int i = 0; i < 200 && met.size() < 3; ++i, w = w->nextInFocusChain())
            if (w == d.rbtTodosDep || w == d.rbtTodosCargo || w == d.rbtTodosEq) met.push_back(w);
        EXPECT_EQ(met, (std::vector<QWidget*>{d.rbtTodosDep, d.rbtTodosCargo, d.rbtTodosEq}));
    });
    EXPECT_TRUE(m_host.stillOpen);
}

// The dialog is created once and shown modally at every use of the entry, each show one
// activation.
TEST_F(FilterDialogTest, EntryCreatesOnceAndShowsEveryTime) {
    withDialog([](Dialog&) {});
    Dialog* first = frmFiltroPlanilhaOcup;
    ASSERT_NE(first, nullptr);
    withDialog([](Dialog&) {});
    EXPECT_EQ(frmFiltroPlanilhaOcup, first);
    EXPECT_EQ(m_host.modalShows, 2);
    EXPECT_EQ(first->activationCount(), 2);
}

// A radio that becomes selected empties its criterion's codes and enables the search button
// exactly on "Lista"; a click on the selected radio changes nothing; "Lista" after "Todos"
// means picking again.
TEST_F(FilterDialogTest, SelectingARadioEmptiesTheCodesAndSetsTheSearchButton) {
    withDialog([&](Dialog& d) {
        for (const Criterion& c : kCriteria) {
            SCOPED_TRACE(c.name);
            userClick(d.*c.lista);
            EXPECT_TRUE((d.*c.lista)->Checked());
            EXPECT_TRUE((d.*c.search)->isEnabled());
            d.*c.codes = QStringLiteral("'X1'");
            userClick(d.*c.lista);
            EXPECT_EQ(d.*c.codes, QStringLiteral("'X1'")) << "a click on the selected radio runs nothing";
            userClick(d.*c.todos);
            EXPECT_TRUE((d.*c.codes).isEmpty());
            EXPECT_FALSE((d.*c.search)->isEnabled());
            (d.*c.lista)->setChecked(true);
            EXPECT_TRUE((d.*c.codes).isEmpty());
            EXPECT_TRUE((d.*c.search)->isEnabled());
        }
    });
}

// A criterion on "Lista" without codes is reported with its message, the focus goes to its
// "Lista" radio, nothing is sent and the dialog stays open with the confirmed state as it
// was; only the first failing criterion (department, team, job title) is reported.
TEST_F(FilterDialogTest, ListaWithoutCodesIsReportedAndNothingIsSent) {
    const struct {
        bool dept, team, job;  // on "Lista"
        QString deptCodes;
        QString message;
        fw::TRadioButton* Dialog::*focus;
    } cases[] = {
        {true, false, false, {}, QStringLiteral("Departamento deve ser informado."), &Dialog::rbtListaDep},
        {false, true, false, {}, QStringLiteral("Equipe deve ser informada."), &Dialog::rbtListaEq},
        {false, false, true, {}, QStringLiteral("Cargo deve ser informado."), &Dialog::rbtListaCargo},
        {true, true, true, {}, QStringLiteral("Departamento deve ser informado."), &Dialog::rbtListaDep},
        {true, true, true, QStringLiteral("'ENG'"), QStringLiteral("Equipe deve ser informada."), &Dialog::rbtListaEq},
        {true, false, true, QStringLiteral("'ENG'"), QStringLiteral("Cargo deve ser informado."), &Dialog::rbtListaCargo},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        m_host.errors.clear();
        withDialog([&](Dialog& d) {
            d.rbtTodosCargo->setFocus();
            (k.dept ? d.rbtListaDep : d.rbtTodosDep)->setChecked(true);
            (k.team ? d.rbtListaEq : d.rbtTodosEq)->setChecked(true);
            (k.job ? d.rbtListaCargo : d.rbtTodosCargo)->setChecked(true);
            d.stDept = k.deptCodes;
            d.sbtConfirma->Click();
            EXPECT_EQ(d.focusWidget(), d.*k.focus);
            for (const Criterion& c : kCriteria) {
                EXPECT_FALSE(d.*c.confirmed) << c.name;
                EXPECT_TRUE((d.*c.confirmedCodes).isEmpty()) << c.name;
            }
        });
        EXPECT_EQ(m_host.errors, QStringList{k.message});
        EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
        EXPECT_TRUE(m_host.stillOpen);
    }
    EXPECT_TRUE(filterCalls().empty());
    EXPECT_TRUE(m_host.busyLog.empty());
}

// "Todos" everywhere sends "T" for all three; the next show has "Todos" with the codes "T",
// and selecting "Lista" empties them.
TEST_F(FilterDialogTest, TodosEverywhereSendsTAndIsConfirmedAsT) {
    withDialog([](Dialog& d) { d.sbtConfirma->Click(); });
    EXPECT_FALSE(m_host.stillOpen);
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
    const auto calls = filterCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].params.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(calls[0].params[i].text, "T") << "argument " << i;

    withDialog([&](Dialog& d) {
        for (const Criterion& c : kCriteria) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE((d.*c.todos)->Checked());
            EXPECT_FALSE((d.*c.search)->isEnabled());
            EXPECT_EQ(d.*c.codes, QStringLiteral("T"));
            userClick(d.*c.lista);
            EXPECT_TRUE((d.*c.codes).isEmpty());
        }
    });
}

// The module picks the method (64 GetRespFiltroVor, 63 GetRespFiltroKal); the server receives
// branch, job titles, team, departments, the three codes by reference; cdsResp then holds
// exactly the operators that the server's rule selects, and the confirmed state is the list.
TEST_F(FilterDialogTest, ConfirmedListReloadsTheResponsibleListByTheServersRule) {
    const struct {
        std::uint8_t module;
        std::string method;
        db::TeamMatch match;
    } cases[] = {{64, "GetRespFiltroVor", db::TeamMatch::OperatorTeam}, {63, "GetRespFiltroKal", db::TeamMatch::Membership}};
    answerPicks({{QStringLiteral("Departamento"), kDeptCodes}, {QStringLiteral("Equipe"), kTeamCodes},
                 {QStringLiteral("Cargo"), kJobCodes}});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.method);
        m_host.module = k.module;
        m_host.pickCaptions.clear();
        server().clearCalls();
        withDialog([&](Dialog& d) {
            for (const Criterion& c : kCriteria) {
                (d.*c.lista)->setChecked(true);
                (d.*c.search)->Click();
            }
            d.sbtConfirma->Click();
        });
        EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
        EXPECT_FALSE(m_host.stillOpen);
        EXPECT_EQ(m_host.pickCaptions, (std::vector<QString>{QStringLiteral("Departamento|Não há departamento cadastrado."),
                                                             QStringLiteral("Equipe|Não há equipe cadastrada."),
                                                             QStringLiteral("Cargo|Não há cargo cadastrado.")}));

        const auto calls = filterCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, k.method);
        const std::vector<std::pair<std::string, bool>> expected = {{m_host.branch.toStdString(), false},
                                                                    {kJobCodes.toStdString(), true},
                                                                    {kTeamCodes.toStdString(), true},
                                                                    {kDeptCodes.toStdString(), true}};
        ASSERT_EQ(calls[0].params.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(calls[0].params[i].type, wire::ArgType::String) << "argument " << i;
            EXPECT_EQ(calls[0].params[i].text, expected[i].first) << "argument " << i;
            EXPECT_EQ(calls[0].params[i].byRef, expected[i].second) << "argument " << i;
        }

        const auto rule = operatorCodes(server().database().respFiltro(m_host.branch.toStdString(), kJobCodes.toStdString(),
                                                                       kTeamCodes.toStdString(), kDeptCodes.toStdString(),
                                                                       k.match));
        ASSERT_FALSE(rule.empty()) << "the demo data must give the filter something to select";
        EXPECT_EQ(operatorCodes(*frmPlanilhaOcup->cdsResp), rule);
        EXPECT_EQ(m_host.busyDepth, 0);

        // The day list follows the new first operator: the load's own fetch comes after the
        // filter call, for that operator.
        const auto all = server().calls();
        const auto filter = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.method == k.method; });
        const auto day = std::find_if(filter, all.end(), [](const auto& c) { return c.method == "GetAtividade"; });
        ASSERT_NE(day, all.end());
        EXPECT_EQ(day->params.at(1).text, fw::Ajusta(QString::fromStdString(rule.front()), 12).toStdString());
        EXPECT_EQ(frmPlanilhaOcup->cdsResp->RecNo(), 0);

        Dialog& d = *frmFiltroPlanilhaOcup;
        EXPECT_TRUE(d.boDeptConf && d.boEquipeConf && d.boCargoConf);
        EXPECT_EQ(d.stDeptConf, kDeptCodes);
        EXPECT_EQ(d.stEquipeConf, kTeamCodes);
        EXPECT_EQ(d.stCargoConf, kJobCodes);
    }
}

// An active module other than 64 and 63: confirming validates, makes no call, leaves the
// responsible list as it was, records the confirmed state and closes the dialog.
TEST_F(FilterDialogTest, OtherModuleConfirmsWithoutACall) {
    const auto before = operatorCodes(*frmPlanilhaOcup->cdsResp);
    answerPicks({{QStringLiteral("Departamento"), QStringLiteral("'ADM'")}});
    for (std::uint8_t module : {0, 62, 65, 255}) {
        SCOPED_TRACE(int(module));
        m_host.module = module;
        withDialog([](Dialog& d) {
            d.rbtListaDep->setChecked(true);
            d.btpDep->Click();
            d.sbtConfirma->Click();
        });
        EXPECT_FALSE(m_host.stillOpen);
        EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
        const Dialog& d = *frmFiltroPlanilhaOcup;
        EXPECT_TRUE(d.boDeptConf);
        EXPECT_EQ(d.stDeptConf, QStringLiteral("'ADM'"));
        EXPECT_FALSE(d.boEquipeConf);
        EXPECT_EQ(d.stEquipeConf, QStringLiteral("T"));
    }
    EXPECT_TRUE(filterCalls().empty());
    EXPECT_TRUE(m_host.busyLog.empty());
    EXPECT_EQ(operatorCodes(*frmPlanilhaOcup->cdsResp), before);
}

// Changes made and not confirmed are dropped: the next show restores the radios, search
// buttons and codes of the last confirmation. Escape closes the dialog as its window's close
// button does.
TEST_F(FilterDialogTest, ClosingWithoutConfirmingDropsTheChanges) {
    answerPicks({{QStringLiteral("Departamento"), QStringLiteral("'ENG'")}, {QStringLiteral("Equipe"), QStringLiteral("'QA'")}});
    withDialog([](Dialog& d) {
        d.rbtListaDep->setChecked(true);
        d.btpDep->Click();
        d.sbtConfirma->Click();
    });
    ASSERT_FALSE(m_host.stillOpen);
    enum Close { CloseButton, EscapeKey };
    for (Close how : {CloseButton, EscapeKey}) {
        SCOPED_TRACE(how == CloseButton ? "close button" : "Escape");
        withDialog([how](Dialog& d) {
            QTest::mouseClick(d.rbtTodosDep, Qt::LeftButton, {}, QPoint(6, d.rbtTodosDep->height() / 2));
            QTest::mouseClick(d.rbtListaEq, Qt::LeftButton, {}, QPoint(6, d.rbtListaEq->height() / 2));
            d.btpEquipe->Click();
            QTest::mouseClick(d.rbtListaCargo, Qt::LeftButton, {}, QPoint(6, d.rbtListaCargo->height() / 2));
            ASSERT_TRUE(d.rbtListaCargo->Checked());
            if (how == CloseButton) {
                d.close();
            } else {
                QApplication::setActiveWindow(&d);
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused && d.isAncestorOf(focused) ? focused : static_cast<QWidget*>(&d), Qt::Key_Escape);
            }
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_FALSE(m_host.stillOpen);
        withDialog([](Dialog& d) {
            EXPECT_TRUE(d.rbtListaDep->Checked());
            EXPECT_FALSE(d.rbtTodosDep->Checked());
            EXPECT_TRUE(d.btpDep->isEnabled());
            EXPECT_EQ(d.stDept, QStringLiteral("'ENG'"));
            EXPECT_TRUE(d.rbtTodosEq->Checked());
            EXPECT_FALSE(d.btpEquipe->isEnabled());
            EXPECT_EQ(d.stEquipe, QStringLiteral("T"));
            EXPECT_TRUE(d.rbtTodosCargo->Checked());
            EXPECT_FALSE(d.btpCargo->isEnabled());
            EXPECT_EQ(d.stCargo, QStringLiteral("T"));
        });
    }
    EXPECT_EQ(filterCalls().size(), 1u);
}

// A failed call (the server gone): the busy indicator is hidden, the failure is reported, the
// dialog stays open and the confirmed state and the responsible list stay as they were.
TEST_F(FilterDialogTest, FailedCallLeavesTheDialogOpenAndTheStateUntouched) {
    const auto before = operatorCodes(*frmPlanilhaOcup->cdsResp);
    answerPicks({{QStringLiteral("Departamento"), QStringLiteral("'ENG'")}});
    struct Restart {
        ~Restart() { FilterDialogTest::server().start(); }
    } restart;
    withDialog([](Dialog& d) {
        d.rbtListaDep->setChecked(true);
        d.btpDep->Click();
        // The pick list reads through the server as well: it goes away only after the pick.
        server().stop();
        d.sbtConfirma->Click();
    });
    EXPECT_TRUE(m_host.stillOpen);
    EXPECT_EQ(m_host.reports.size(), 1);
    EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show1", "hide"}));
    EXPECT_EQ(m_host.busyDepth, 0);
    const Dialog& d = *frmFiltroPlanilhaOcup;
    for (const Criterion& c : kCriteria) {
        EXPECT_FALSE(d.*c.confirmed) << c.name;
        EXPECT_TRUE((d.*c.confirmedCodes).isEmpty()) << c.name;
    }
    // Criteria on "Todos" already hold "T"; the picked list is kept for another try.
    EXPECT_EQ(d.stDept, QStringLiteral("'ENG'"));
    EXPECT_EQ(d.stEquipe, QStringLiteral("T"));
    EXPECT_EQ(operatorCodes(*frmPlanilhaOcup->cdsResp), before);
}

// Saved options: the three codes under their names, an empty code leaving no line; loading
// puts the saved codes back and leaves the radios and search buttons alone.
TEST_F(FilterDialogTest, SavedOptionsHoldTheCodesAndEmptyCodesLeaveNoLine) {
    const auto fileLines = [](const Dialog& d) {
        QFile file(d.optionsFile());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringList{QStringLiteral("<no file>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    withDialog([&](Dialog& d) {
        d.Options() = {QStringLiteral("outra=1")};
        d.btfSaveOpc->Click();
        EXPECT_EQ(fileLines(d), QStringList{QStringLiteral("outra=1")});

        d.stDept = QStringLiteral("'ENG','QUA'");
        d.stCargo = QStringLiteral("T");
        d.btfSaveOpc->Click();
        EXPECT_EQ(fileLines(d), (QStringList{QStringLiteral("outra=1"), QStringLiteral("stDept='ENG','QUA'"),
                                             QStringLiteral("stCargo=T")}));

        d.stDept.clear();
        d.stEquipe = QStringLiteral("'QA'");
        d.stCargo = QStringLiteral("'PROG'");
        d.btfLoadOpc->Click();
        EXPECT_EQ(d.stDept, QStringLiteral("'ENG','QUA'"));
        EXPECT_TRUE(d.stEquipe.isEmpty());
        EXPECT_EQ(d.stCargo, QStringLiteral("T"));
        for (const Criterion& c : kCriteria) {
            EXPECT_TRUE((d.*c.todos)->Checked()) << c.name;
            EXPECT_FALSE((d.*c.search)->isEnabled()) << c.name;
        }

        d.stDept.clear();
        d.stCargo.clear();
        d.btfSaveOpc->Click();
        EXPECT_EQ(fileLines(d), QStringList{QStringLiteral("outra=1")});
    });
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
}

}  // namespace
}  // namespace vor::test

namespace vor::test {
namespace {

// The screenshot view: the dialog shows without waiting, as a dialog window over the main
// window, with department and team on "Lista" and codes picked from the demo lookups; the host
// composes visible dialogs over its picture.
TEST_F(FilterDialogTest, ScreenshotViewShowsTheDialogWithAListPicked) {
    showFilterForShot();
    ASSERT_NE(frmFiltroPlanilhaOcup, nullptr);
    Dialog& d = *frmFiltroPlanilhaOcup;
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.windowFlags() & Qt::Dialog);
    EXPECT_EQ(d.parentWidget(), m_host.mainForm());
    EXPECT_TRUE(d.rbtListaDep->Checked());
    EXPECT_TRUE(d.btpDep->isEnabled());
    EXPECT_EQ(d.stDept, QStringLiteral("'ADM','COM'"));
    EXPECT_TRUE(d.rbtListaEq->Checked());
    EXPECT_FALSE(d.stEquipe.isEmpty());
    EXPECT_TRUE(d.rbtTodosCargo->Checked());
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
    if (const QByteArray dir = qgetenv("VOR_FILTER_SHOT"); !dir.isEmpty()) d.grab().save(QString::fromLocal8Bit(dir));
    hideFilterForShot();
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
}  // namespace vor::test

namespace vor::test {
namespace {

// Saved options belong to the signed-in login and the branch, whatever the desktop account:
// two planners sharing one desktop account each get back only what they saved, in the branch
// they saved it in. Saving tells the user it saved.
TEST_F(FilterDialogTest, SavedOptionsBelongToTheLoginAndBranch) {
    qputenv("USER", "planejamento");  // the same desktop account for everybody below
    answerPicks({{QStringLiteral("Departamento"), QStringLiteral("'ENG'")}});
    m_host.login = QStringLiteral("ana.souza");
    withDialog([](Dialog& d) {
        QTest::mouseClick(d.rbtListaDep, Qt::LeftButton);
        QTest::mouseClick(d.btpDep, Qt::LeftButton);
        ASSERT_EQ(d.stDept, QStringLiteral("'ENG'"));
        QTest::mouseClick(d.btfSaveOpc, Qt::LeftButton);
    });
    EXPECT_EQ(m_host.infos, QStringList{QStringLiteral("Opções salvas.")});

    const struct {
        const char* login;
        const char* branch;
        const char* departments;
    } cases[] = {
        {"bruno.lima", "0001", ""},
        {"ana.souza", "0002", ""},
        {"ana.souza", "0001", "'ENG'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " in " + c.branch);
        m_host.login = QString::fromLatin1(c.login);
        m_host.branch = QString::fromLatin1(c.branch);
        QString loaded = QStringLiteral("<not loaded>");
        withDialog([&](Dialog& d) {
            QTest::mouseClick(d.btfLoadOpc, Qt::LeftButton);
            loaded = d.stDept;
        });
        EXPECT_EQ(loaded, QString::fromLatin1(c.departments));
    }
    m_host.branch = QStringLiteral("0001");
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join('\n').toStdString();
}

}  // namespace
}  // namespace vor::test
