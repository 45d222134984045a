// The printing screen driven through its widgets against a real server: the default period and
// its checks, the operators and criteria, the two layouts in the PDF (page count, page header,
// every activity's whole text in the text layer), the preview and cancelling a long job.
#include "PrintFixture.h"
#include "common/Layout.h"

#include "framework/CallWait.h"
#include "framework/Services.h"
#include "printing/PreviewPane.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

namespace vor::test {
namespace {

using printing::OccupancyDocument;

// The activities of an operator that the default options print, as the database selects them
// (the day list's rule), with the texts a printout must show.
struct Expected {
    QString process, client, prospect, city, task, item, reference, situation;
    double start = 0, end = 0;
};
std::vector<Expected> expectedActivities(const std::string& op) {
    db::Database& d = printServer().database();
    const wire::Packet rows = d.atividade("0001", op, {"P", "A", "I", ""}, at(2024, 3, 10, 8), at(2024, 4, 9, 18));
    const wire::Packet days = d.diasAtividade("0001", op, at(2024, 3, 1), at(2024, 4, 30));
    const auto text = [](const wire::Packet& p, std::size_t r, const char* f) {
        return QString::fromStdString(std::string(p.text(r, static_cast<std::size_t>(p.fieldIndex(f)))));
    };
    std::vector<Expected> out;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        Expected e{text(rows, r, "NMPROCESSO"), text(rows, r, "NMFANTCLIE"), text(rows, r, "NMFANTPROS"),
                   text(rows, r, "NMMUNICIPIO"), text(rows, r, "NRTAREFA"), text(rows, r, "NMITEMTRAB"), {},
                   text(rows, r, "IDSITATIVTAR"),
                   rows.number(r, static_cast<std::size_t>(rows.fieldIndex("DTINPATIVTAR"))),
                   rows.number(r, static_cast<std::size_t>(rows.fieldIndex("DTFIPATIVTAR")))};
        for (std::size_t k = 0; k < days.rowCount(); ++k)
            if (text(days, k, "NRTAREFA") == e.task) e.reference = text(days, k, "DSREFETAREFA");
        out.push_back(e);
    }
    return out;
}

QString situationName(const QString& code) {
    return code == QLatin1String("P")   ? QStringLiteral("Pendente")
           : code == QLatin1String("A") ? QStringLiteral("Em Andamento")
           : code == QLatin1String("I") ? QStringLiteral("Paralisada")
                                        : QStringLiteral("Concluída");
}

// Rule: the screen opens on the server's day 08:00 to that day plus 30, 18:00, all operators,
// every criterion on "Todos", the occupancy screen's situations, the list layout.
TEST_F(PrintTest, OpensOnTheServersDayWithTheOccupancyDefaults) {
    EXPECT_EQ(form->depInicio->Text(), QStringLiteral("10/03/2024"));
    EXPECT_EQ(form->medHoraIni->Text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->depFinal->Text(), QStringLiteral("09/04/2024"));
    EXPECT_EQ(form->medHoraFin->Text(), QStringLiteral("18:00"));
    EXPECT_TRUE(form->rbtTodosOper->isChecked());
    EXPECT_FALSE(form->btpOperador->isEnabled());
    EXPECT_TRUE(form->chkPendente->isChecked() && form->chkAndamento->isChecked() && form->chkParalisada->isChecked());
    EXPECT_FALSE(form->chkConcluida->isChecked());
    EXPECT_TRUE(form->rbtLista->isChecked());
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}

// Rule: the period is checked by the occupancy screen's rules and messages before anything is
// laid out; the field at fault gets the focus and nothing is previewed.
struct PeriodCase {
    const char* name;
    const char* start;
    const char* startHour;
    const char* end;
    const char* endHour;
    const char* message;
    int focusField;  // 0 start date, 1 start hour, 2 end date, 3 end hour
};
class PeriodChecks : public PrintTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodChecks, ReportOnTheFieldAtFaultAndPrintNothing) {
    const PeriodCase& c = GetParam();
    form->depInicio->setText(QString::fromLatin1(c.start));
    form->medHoraIni->setText(QString::fromLatin1(c.startHour));
    form->depFinal->setText(QString::fromLatin1(c.end));
    form->medHoraFin->setText(QString::fromLatin1(c.endHour));
    click(form->sbtVisualizar);
    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_EQ(m_host.errors.front(), QString::fromUtf8(c.message));
    QWidget* fields[] = {form->depInicio, form->medHoraIni, form->depFinal, form->medHoraFin};
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(f && (f == fields[c.focusField] || fields[c.focusField]->isAncestorOf(f)));
    EXPECT_EQ(form->pvwPagina->document(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Printing, PeriodChecks,
    ::testing::Values(PeriodCase{"EndBeforeStart", "11/03/2024", "08:00", "10/03/2024", "18:00",
                                 "Data final deve ser maior que a data inicial.", 0},
                      PeriodCase{"NoStartDate", "", "08:00", "10/03/2024", "18:00", "Data inicial deve ser informada.", 0},
                      PeriodCase{"NoEndDate", "10/03/2024", "08:00", "", "18:00", "Data final deve ser informada.", 2},
                      PeriodCase{"StartHour24", "10/03/2024", "24:00", "11/03/2024", "18:00", "Hora inicial inválida", 1},
                      PeriodCase{"EndMinute60", "10/03/2024", "08:00", "11/03/2024", "12:60", "Hora final inválida.", 3},
                      PeriodCase{"SameDayEndHourFirst", "10/03/2024", "09:00", "10/03/2024", "08:30",
                                 "Em um mesmo dia,a hora final não deve ser menor que a hora inicial.", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The period in its two rows of the options column: start over end, each date before its hour,
// labels and fields shown whole inside the panel, none under another.
TEST_F(PrintTest, PeriodPanelShowsItsFieldsWhole) {
    const std::vector<QWidget*> period = {form->lblde, form->depInicio, form->medHoraIni,
                                          form->lblAte, form->depFinal, form->medHoraFin};
    expectShownWholeIn(form->panTopo, period);
    expectLeftOf(form->lblde, form->depInicio);
    expectLeftOf(form->depInicio, form->medHoraIni);
    expectLeftOf(form->lblAte, form->depFinal);
    expectLeftOf(form->depFinal, form->medHoraFin);
    expectAbove(form->depInicio, form->depFinal);
}

// Rule: leaving an hour field rewrites it as hh:mm, a blank read as zero where it stands.
TEST_F(PrintTest, LeavingAnHourFieldRewritesItInPlace) {
    focus(form->medHoraIni);
    form->medHoraIni->setText(QStringLiteral(" 8:3 "));
    focus(form->depFinal);
    EXPECT_EQ(form->medHoraIni->Text(), QStringLiteral("08:30"));
    EXPECT_TRUE(m_host.errors.isEmpty());
}

// Rule: with no situation chosen, or "Lista" without a pick, nothing is laid out and the user
// is told what is missing.
TEST_F(PrintTest, MissingChoicesAreReported) {
    for (QCheckBox* c : {form->chkPendente, form->chkAndamento, form->chkParalisada}) click(c);
    click(form->sbtVisualizar);
    EXPECT_EQ(m_host.errors, QStringList{QStringLiteral("Escolha ao menos uma situação.")});
    click(form->chkPendente);
    click(form->rbtListaOper);
    EXPECT_TRUE(form->btpOperador->isEnabled());
    click(form->sbtVisualizar);
    EXPECT_EQ(m_host.errors.last(), QStringLiteral("Operador deve ser informado."));
    EXPECT_EQ(form->pvwPagina->document(), nullptr);
}

// Rule: "Todos" prints the branch's responsible operators in name order; the pick list narrows
// them to the codes chosen; a department narrows by the operators' departments.
TEST_F(PrintTest, OperatorsFollowThePickListAndTheCriteria) {
    click(form->sbtVisualizar);
    ASSERT_NE(form->pvwPagina->document(), nullptr);
    const auto codes = [&] {
        QStringList out;
        for (const auto& o : form->pvwPagina->document()->operators()) out << o.code.trimmed();
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"OP1", "OP2", "OP3"}));

    m_host.pickList = [](const QString&, const QString&) { return QStringLiteral("'OP3','OP2'"); };
    click(form->rbtListaOper);
    click(form->btpOperador);
    EXPECT_EQ(form->lblOperadores->text(), QStringLiteral("2 escolhidos"));
    click(form->sbtVisualizar);
    EXPECT_EQ(codes(), (QStringList{"OP2", "OP3"}));

    click(form->rbtTodosOper);
    m_host.pickList = [](const QString&, const QString&) { return QStringLiteral("'D01'"); };
    click(form->rbtListaDep);
    click(form->btpDep);
    click(form->sbtVisualizar);
    EXPECT_EQ(codes(), (QStringList{"OP1", "OP3"}));
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();

    // No responsible operator in department D01 is an analyst: nothing to print, and the user
    // is told so; the preview keeps the last document.
    m_host.pickList = [](const QString&, const QString&) { return QStringLiteral("'C2'"); };
    click(form->rbtListaCargo);
    click(form->btpCargo);
    click(form->sbtVisualizar);
    EXPECT_EQ(m_host.errors, QStringList{QStringLiteral("Nenhum operador responsável atende à escolha.")});
    EXPECT_EQ(codes(), (QStringList{"OP1", "OP3"}));
}

// Rule: the list layout prints each operator's activities in the day list's columns, one
// section per operator, portrait; the PDF has the document's pages, each headed with branch,
// period, operator and "página N de M", and every activity's texts whole in its text layer.
TEST_F(PrintTest, ListLayoutPrintsEveryActivityWholeInThePdf) {
    const QString file = savePdf(QStringLiteral("lista.pdf"));
    ASSERT_TRUE(QFileInfo::exists(file)) << m_host.reports.join(QLatin1Char('\n')).toStdString();
    const std::shared_ptr<OccupancyDocument> doc = form->pvwPagina->document();
    ASSERT_NE(doc, nullptr);
    const int pages = pdfPages(file);
    EXPECT_EQ(pages, doc->pageCount());
    EXPECT_GE(pages, 4);  // OP1's 45 rows take more than a page; OP2 and OP3 one each
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {file}).contains(QLatin1String("595 x 842")));

    const QString first = pdfText(file, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Filial: 0001")));
    EXPECT_TRUE(first.contains(QStringLiteral("Período: 10/03/2024 08:00 a 09/04/2024 18:00")));
    EXPECT_TRUE(first.contains(QStringLiteral("Operador: OP1 - Ana Lima")));
    EXPECT_TRUE(first.contains(QStringLiteral("página 1 de %1").arg(pages)));
    EXPECT_TRUE(pdfText(file, pages).contains(QStringLiteral("página %1 de %1").arg(pages)));
    EXPECT_TRUE(pdfText(file, pages).contains(QStringLiteral("Operador: OP3 - Carla Dias")));

    const QString all = squeezed(pdfText(file));
    for (const std::string op : {"OP1", "OP2"}) {
        const std::vector<Expected> rows = expectedActivities(op);
        ASSERT_FALSE(rows.empty());
        for (const Expected& e : rows) {
            const QString row = situationName(e.situation) + e.process + fw::DateTimeToStr(e.start) +
                                fw::DateTimeToStr(e.end) + e.client + e.prospect + e.city + e.task + e.item;
            EXPECT_TRUE(all.contains(squeezed(row))) << "missing or cut: " << row.toStdString();
        }
    }
    // Neither the concluded activity, nor the one after the period, nor another branch's.
    EXPECT_FALSE(all.contains(squeezed(QStringLiteral("15/03/2024 10:00:00"))));
    EXPECT_FALSE(all.contains(squeezed(QStringLiteral("10/04/2024 10:00:00"))));
    EXPECT_FALSE(all.contains(QStringLiteral("Beatriz")));
}

// Rule: the week layout prints one landscape page per operator and week (Sunday to Saturday,
// 8:00 to 22:00), each activity in its start's day and hour with its whole text; a week whose
// texts do not fit one page goes on over more pages, and no text is cut.
TEST_F(PrintTest, WeekLayoutPrintsEveryActivityWholeOnItsWeek) {
    click(form->rbtSemana);
    const QString file = savePdf(QStringLiteral("semana.pdf"));
    ASSERT_TRUE(QFileInfo::exists(file)) << m_host.reports.join(QLatin1Char('\n')).toStdString();
    const int pages = pdfPages(file);
    EXPECT_EQ(pages, form->pvwPagina->document()->pageCount());
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {file}).contains(QLatin1String("842 x 595")));

    // 10 March 2024 is a Sunday: the period's days fall in five weeks, the last to 13 April.
    const QString text = pdfText(file);
    EXPECT_EQ(text.count(QStringLiteral("Operador: OP3 - Carla Dias")), 5);
    EXPECT_EQ(text.count(QStringLiteral("Operador: OP2 - Bruno Costa")), 5);
    EXPECT_GT(text.count(QStringLiteral("Operador: OP1 - Ana Lima")), 5);
    EXPECT_EQ(pages, text.count(QStringLiteral("Operador: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Semana de 07/04/2024 a 13/04/2024")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Semana de 17/03/2024 a 23/03/2024\\s+\\(continuação\\)"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Dom 10/03/2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("22:00")));

    const QString all = squeezed(text);
    for (const std::string op : {"OP1", "OP2"}) {
        for (const Expected& e : expectedActivities(op)) {
            // A start before the period's first day is written whole, else its hour and minute.
            const QDateTime start = fw::toQDateTime(e.start);
            const QString when = e.start < at(2024, 3, 10) ? fw::DateToStr(e.start) + start.toString(QStringLiteral("HH:mm"))
                                                            : start.toString(QStringLiteral("HH:mm"));
            const QString cell = when + e.client + QStringLiteral(" - ") + e.prospect + QStringLiteral(" - ") +
                                 e.reference + QStringLiteral(" - ") + e.process;
            EXPECT_TRUE(all.contains(squeezed(cell))) << "missing or cut: " << cell.toStdString();
        }
    }
}

// Rule: the preview shows one page at a time and leafs through the document's pages.
TEST_F(PrintTest, PreviewLeafsThroughThePages) {
    click(form->sbtVisualizar);
    printing::PreviewPane* pane = form->pvwPagina;
    ASSERT_NE(pane->document(), nullptr);
    const int pages = pane->document()->pageCount();
    EXPECT_EQ(pane->lblPagina->text(), QStringLiteral("página 1 de %1").arg(pages));
    EXPECT_FALSE(pane->btnAnterior->isEnabled());
    EXPECT_FALSE(pane->pageImage().isNull());
    click(pane->btnProxima);
    EXPECT_EQ(pane->lblPagina->text(), QStringLiteral("página 2 de %1").arg(pages));
    click(pane->btnUltima);
    EXPECT_EQ(pane->currentPage(), pages - 1);
    EXPECT_FALSE(pane->btnProxima->isEnabled());
    // Portrait A4 at the screen's resolution.
    EXPECT_LT(pane->pageImage().width(), pane->pageImage().height());
}

// Rule: the printer dialog comes after the options are checked; cancelling it prints nothing.
TEST_F(PrintTest, CancellingThePrinterDialogPrintsNothing) {
    click(form->sbtImprimir);
    EXPECT_EQ(m_choices.printerAsked, 1);
    EXPECT_TRUE(m_host.reports.isEmpty());
}

// How a user stops a job from its progress dialog.
using CancelPress = void (*)(QProgressDialog*);
void clickCancelar(QProgressDialog* dialog) {
    if (auto* cancel = dialog->findChild<QPushButton*>()) QTest::mouseClick(cancel, Qt::LeftButton);
}
void pressEsc(QProgressDialog* dialog) {
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
}

// Makes press on the progress dialog of the step called label while the job waits for the
// server, where nearly every press of a user lands: once the dialog shows, the server holds the
// activities it is asked for until the press is made.
void cancelWhileAFetchWaits(printing::TfrmImpOcupacao* form, const QString& label, CancelPress press) {
    auto* timer = new QTimer(form);
    QObject::connect(timer, &QTimer::timeout, timer, [form, timer, label, press] {
        QProgressDialog* dialog = form->progressDialog();
        if (!dialog || !dialog->isVisible() || dialog->labelText() != label) return;
        if (!fw::CallWait::underWay()) {
            // Between two operators: hold the next one's activities, if one is still to come.
            if (dialog->value() < dialog->maximum()) printServer().holdActivities();
            return;
        }
        press(dialog);
        printServer().releaseActivities();
        timer->stop();
        timer->deleteLater();
    });
    timer->start(0);
}

struct CancelCase {
    const char* name;
    CancelPress press;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
class CancelTest : public PrintTest, public ::testing::WithParamInterface<CancelCase> {};

// Rule: a job can be cancelled from its progress dialog, with Cancelar or Esc, also while it
// waits for the server: the preview keeps what it showed and a cancelled PDF leaves no file.
TEST_P(CancelTest, CancellingTheProgressDialogStopsTheJob) {
    cancelWhileAFetchWaits(form, QStringLiteral("Montando as páginas..."), GetParam().press);
    click(form->sbtVisualizar);
    EXPECT_EQ(form->pvwPagina->document(), nullptr);

    cancelWhileAFetchWaits(form, QStringLiteral("Gravando o PDF..."), GetParam().press);
    const QString file = savePdf(QStringLiteral("cancelado.pdf"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}
INSTANTIATE_TEST_SUITE_P(Printing, CancelTest,
                         ::testing::Values(CancelCase{"Cancelar", &clickCancelar}, CancelCase{"Esc", &pressEsc}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rule: a failure of the server in the middle of a job is shown once, the preview keeps what
// it showed, no PDF is left behind, and the next job works once the server answers again.
TEST_F(PrintTest, AServerFailureMidJobLosesNothingShown) {
    click(form->sbtVisualizar);
    const std::shared_ptr<OccupancyDocument> shown = form->pvwPagina->document();
    ASSERT_NE(shown, nullptr);

    printServer().clock().failActivitiesOf("OP2");
    click(form->rbtSemana);
    click(form->sbtVisualizar);
    ASSERT_EQ(m_host.reports.size(), 1);
    EXPECT_TRUE(m_host.reports.front().contains(QStringLiteral("sem acesso ao banco de dados"))) << m_host.reports.front().toStdString();
    EXPECT_EQ(form->pvwPagina->document(), shown);
    // Failing while the pages are written, after they were counted: no half document.
    printServer().clock().failActivitiesOf("OP2", 1);
    const QString file = savePdf(QStringLiteral("falhou.pdf"));
    EXPECT_EQ(m_host.reports.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("falhou*")}).isEmpty());
    EXPECT_EQ(form->progressDialog(), nullptr);

    printServer().clock().failActivitiesOf("");
    m_host.reports.clear();
    EXPECT_TRUE(QFileInfo::exists(savePdf(QStringLiteral("depois.pdf"))));
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace vor::test

#include "common/PickListColumns.h"

namespace vor::test {
namespace {

// The operators' pick list shows their code and name under their titles, and no column of the
// responsible flag.
TEST_F(PrintTest, OperatorPickListShowsCodeAndNameOnly) {
    std::vector<PickColumn> columns;
    m_host.onPickList = [&](fw::TDataSource& source, const QString& keyField, const QString& caption) {
        columns = pickListColumns(source, keyField, caption);
    };
    click(form->rbtListaOper);
    click(form->btpOperador);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].title, QStringLiteral("Código"));
    EXPECT_EQ(columns[1].title, QStringLiteral("Nome"));
    EXPECT_GE(columns[0].characters, 12);
}

}  // namespace
}  // namespace vor::test

namespace vor::test {
namespace {

// A preview for other operators than the document shown that fails leaves no document of the
// previous operators in the pane, and says whose activities could not be fetched; the same
// operators' document stays when their own preview fails (as above).
TEST_F(PrintTest, FailedPreviewForOtherOperatorsShowsNoneOfThePreviousDocument) {
    click(form->sbtVisualizar);
    ASSERT_NE(form->pvwPagina->document(), nullptr);
    printServer().failActivitiesOf("OP2");
    m_host.pickList = [](const QString&, const QString&) { return QStringLiteral("'OP2'"); };
    click(form->rbtListaOper);
    click(form->btpOperador);
    click(form->sbtVisualizar);
    ASSERT_EQ(m_host.reports.size(), 1);
    EXPECT_EQ(form->pvwPagina->document(), nullptr);
    const int name = form->cdsOperadores->FieldIndex(QStringLiteral("NMOPERADOR"));
    ASSERT_EQ(form->cdsOperadores->RecordCount(), 1);
    const QString who = form->cdsOperadores->cellText(0, name).trimmed();
    EXPECT_TRUE(form->lblFalhaBusca->isVisible());
    EXPECT_EQ(form->lblFalhaBusca->text(), QStringLiteral("Não foi possível buscar as atividades de %1.").arg(who));

    printServer().failActivitiesOf("");
    m_host.reports.clear();
    click(form->sbtVisualizar);
    ASSERT_NE(form->pvwPagina->document(), nullptr);
    EXPECT_FALSE(form->lblFalhaBusca->isVisible());
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace vor::test
