/*
 * Runs one printing job from the options on the screen to a preview, a printer or a PDF.
 * MontaDocumento checks the options, has the server name the operators and paginates a document
 * that calls back into fetchActivities for each operator's rows. The three buttons start from that
 * document and end by handing it to the preview pane, unless the user backs out or an error is
 * raised on the way. Layout, printing and PDF writing run inside withProgress, whose step callback
 * carries a cancel back to the running work. m_fetching remembers the operator last asked for, so
 * that a failed preview can name it.
 */
#include "Cli_Vor00224.h"


#include "PreviewPane.h"
#include "PrintChoices.h"
#include "framework/CallWait.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "screens/common/ScreenEntry.h"
#include "screens/common/Situations.h"
#include "screens/common/Text.h"
#include "wire/CodeList.h"
#include "wire/PrintingMethods.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <cmath>

extern "C" {
vor::printing::TfrmImpOcupacao* frmImpOcupacao = nullptr;
bool boIdCriadoImp = false;

void IniProc() { CriaImpOcupacao(); }

void CriaImpOcupacao() { vor::screens::createOnce(frmImpOcupacao, boIdCriadoImp); }
}

namespace vor::printing {

using namespace fw;
using screens::utf8;

// Resets the flag alone; the pointer frmImpOcupacao keeps whatever value it has.
void Cli_Vor00224_Initialize() { boIdCriadoImp = false; }

TfrmImpOcupacao::TfrmImpOcupacao(QWidget* parent) : ServerScreen(parent) { buildForm(); }

// ---- start-up ---------------------------------------------------------------------------------

void TfrmImpOcupacao::firstActivation() { loadResponsible(); }

void TfrmImpOcupacao::loadResponsible() {
    // The flag is set only after the fetch returns, so a fetch that throws leaves it false and the
    // next operator search asks the server again.
    if (m_respLoaded) return;
    server().fetchInto(*cdsResp, "GetResp", {utf8(FiliProc())});
    m_respLoaded = true;
}

// ---- operators and criteria -------------------------------------------------------------------

void TfrmImpOcupacao::rbtTodosOperClick(QObject*) {
    // The criterion goes first because it empties the codes that the label is then counted from.
    m_operators->radioClicked();
    showOperatorCount();
}
void TfrmImpOcupacao::rbtListaOperClick(QObject*) {
    m_operators->radioClicked();
    showOperatorCount();
}
void TfrmImpOcupacao::rbtTodosDepClick(QObject*) { m_department->radioClicked(); }
void TfrmImpOcupacao::rbtListaDepClick(QObject*) { m_department->radioClicked(); }
void TfrmImpOcupacao::rbtTodosEqClick(QObject*) { m_team->radioClicked(); }
void TfrmImpOcupacao::rbtListaEqClick(QObject*) { m_team->radioClicked(); }
void TfrmImpOcupacao::rbtTodosCargoClick(QObject*) { m_jobTitle->radioClicked(); }
void TfrmImpOcupacao::rbtListaCargoClick(QObject*) { m_jobTitle->radioClicked(); }

// With the "Lista" radio on, the label follows the codes in stOperador: three codes give "3
// escolhidos", one gives the singular form. Text that does not parse as a code list counts as
// none.
void TfrmImpOcupacao::showOperatorCount() {
    if (rbtTodosOper->Checked()) {
        lblOperadores->setText(QStringLiteral("todos da filial"));
        return;
    }
    const auto codes = wire::parseCodeList(utf8(stOperador));
    const int n = codes ? static_cast<int>(codes->size()) : 0;
    lblOperadores->setText(n == 0 ? QStringLiteral("nenhum escolhido")
                                  : n == 1 ? QStringLiteral("1 escolhido") : QStringLiteral("%1 escolhidos").arg(n));
}

void TfrmImpOcupacao::btpOperadorClick(QObject*) {
    // The list may not have loaded at activation (the server was away): ask for it now.
    loadResponsible();
    m_operators->search();
    showOperatorCount();
}

void TfrmImpOcupacao::btpDepClick(QObject*) { m_department->search(); }
void TfrmImpOcupacao::btpEquipeClick(QObject*) { m_team->search(); }
void TfrmImpOcupacao::btpCargoClick(QObject*) { m_jobTitle->search(); }

// ---- the document -----------------------------------------------------------------------------

std::vector<Activity> TfrmImpOcupacao::fetchActivities(const DocumentOptions& options, const Operator& who) {
    // The server method takes the situations as four separate arguments, so all four are passed,
    // whichever boxes are ticked.
    const std::array<QString, 4> letters = screens::situationArguments(options.situations);
    // Set before the call, so that when the call throws, the name is already there for the message
    // in forgetOtherOperatorsDocument.
    m_fetching = who.name.trimmed();
    cdsAtividade->loadPacket(server().call("GetAtividadeImpressao",
                                           {utf8(options.branch), utf8(who.code), utf8(letters[0]), utf8(letters[1]),
                                            utf8(letters[2]), utf8(letters[3]), options.start, options.end}));

    const TClientDataSet& rows = *cdsAtividade;
    // Column positions are looked up once per packet and reused for every row.
    const auto col = [&](const char* name) { return rows.FieldIndex(QLatin1String(name)); };
    const int situation = col("IDSITATIVTAR"), task = col("NRTAREFA"), activity = col("NRPLATIVTARE"),
              process = col("NMPROCESSO"), start = col("DTINPATIVTAR"), end = col("DTFIPATIVTAR"),
              client = col("NMFANTCLIE"), prospect = col("NMFANTPROS"), city = col("NMMUNICIPIO"),
              item = col("NMITEMTRAB"), reference = col("DSREFETAREFA");
    // A null date stays distinct from the number 0, which is itself a valid date-time value.
    const auto date = [&](int r, int c) -> std::optional<TDateTime> {
        if (rows.cellIsNull(r, c)) return std::nullopt;
        return rows.cellNumber(r, c);
    };
    std::vector<Activity> out;
    out.reserve(static_cast<std::size_t>(rows.RecordCount()));
    // Values enter Activity by position, so their order here must follow the order of its members.
    // The rows are copied out because cdsAtividade is loaded again for the next operator.
    for (int r = 0; r < rows.RecordCount(); ++r)
        out.push_back({rows.cellText(r, situation), rows.cellText(r, task), rows.cellText(r, activity),
                       rows.cellText(r, process), date(r, start), date(r, end), rows.cellText(r, client),
                       rows.cellText(r, prospect), rows.cellText(r, city), rows.cellText(r, item),
                       rows.cellText(r, reference)});
    return out;
}

// Returns what work returns, which the callers here read as false for a cancelled job; an
// exception from work passes through. The dialog lives on this function's stack, so it is gone
// once the job ends, whichever way that happens.
bool TfrmImpOcupacao::withProgress(const QString& label, int steps,
                                   const std::function<bool(const std::function<bool(int)>&)>& work) {
    // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy bar without progress.
    QProgressDialog dialog(label, QStringLiteral("Cancelar"), 0, std::max(1, steps), host().mainForm());
    dialog.setObjectName(QStringLiteral("prgImpressao"));
    dialog.setWindowTitle(QStringLiteral("Impressão"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(progressDelayMs);
    // By default the dialog resets and hides on reaching its maximum. With one operator that is
    // the first step(1), possibly while work still has something to do.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Most of a job is spent waiting for the server, when input is held back from the window
    // (CallWait.h): the dialog's Cancelar and Esc must reach it then too, or the press is lost.
    fw::CallWait::acceptInput(&dialog);
    m_progress = &dialog;
    const auto step = [&dialog](int done) {
        dialog.setValue(done);
        // Lets the window repaint and the cancel button be pressed between two operators.
        QCoreApplication::processEvents();
        // Read after the events are processed, so a press handled in this very step already stops
        // the work.
        return !dialog.wasCanceled();
    };
    try {
        const bool done = work(step);
        m_progress = nullptr;
        return done;
    } catch (...) {
        m_progress = nullptr;
        throw;
    }
}

// The local checks come first, so a wrong option costs no server call. The operators are fetched
// next, and their activities only while the pages are laid out.
std::shared_ptr<OccupancyDocument> TfrmImpOcupacao::MontaDocumento() {
    const TPeriodFields& period = periodPanel().checks();
    period.check();
    const std::array<bool, 4> situations = {chkPendente->isChecked(), chkAndamento->isChecked(),
                                            chkParalisada->isChecked(), chkConcluida->isChecked()};
    // Compared with an array of four false values: true only when no situation is ticked.
    if (situations == std::array<bool, 4>{}) {
        chkPendente->setFocus(Qt::OtherFocusReason);
        MensErro(msgPadrao->Msg(QStringLiteral("SIT_VAZIA")), true);
    }
    m_operators->validate(QStringLiteral("Oper_Inf"));
    m_department->validate(QStringLiteral("Depart_Inf"));
    m_team->validate(QStringLiteral("Equipe_Inf"));
    m_jobTitle->validate(QStringLiteral("Cargo_Inf"));

    // The branch, period and layout are fixed here; later changes on the screen do not alter a
    // document already built.
    DocumentOptions options{FiliProc(), period.startDateTime(), period.endDateTime(), situations,
                            rbtSemana->Checked() ? Layout::Week : Layout::List};
    // The arguments go by position: job title comes before team and department, unlike the order
    // of the checks above.
    server().fetchInto(*cdsOperadores, "GetRespImpressao",
                       {utf8(options.branch), utf8(m_operators->selection()), utf8(m_jobTitle->selection()),
                        utf8(m_team->selection()), utf8(m_department->selection())});
    if (cdsOperadores->IsEmpty()) MensErro(msgPadrao->Msg(QStringLiteral("OPER_NENHUM")), true);

    std::vector<Operator> operators;
    const int code = cdsOperadores->FieldIndex(QStringLiteral("CDOPERADOR"));
    const int name = cdsOperadores->FieldIndex(QStringLiteral("NMOPERADOR"));
    for (int r = 0; r < cdsOperadores->RecordCount(); ++r)
        operators.push_back({cdsOperadores->cellText(r, code), cdsOperadores->cellText(r, name)});

    // The callback keeps its own copy of options, since the document outlives this call. It also
    // holds this, so the document must not fetch once the screen is gone.
    auto document = std::make_shared<OccupancyDocument>(
        options, std::move(operators), [this, options](const Operator& who) { return fetchActivities(options, who); });
    const int total = static_cast<int>(document->operators().size());
    // Progress counts operators, not pages: five operators make five steps, however many pages
    // each one fills.
    const bool done = withProgress(QStringLiteral("Montando as páginas..."), total, [&](const auto& step) {
        return document->paginate([&](int operatorsDone, int) { return step(operatorsDone); });
    });
    return done ? document : nullptr;
}

void TfrmImpOcupacao::sbtVisualizarClick(QObject*) {
    // Cleared so that a failure in this run cannot name an operator left over from an earlier job.
    m_fetching.clear();
    std::shared_ptr<OccupancyDocument> document;
    try {
        document = MontaDocumento();
    } catch (const EAbort&) {
        throw;  // a criterion reported on its field: nothing was fetched
    } catch (...) {
        forgetOtherOperatorsDocument();
        throw;
    }
    // After a cancel, the pages shown before and any failure message stay as they were.
    if (!document) return;
    lblFalhaBusca->hide();
    pvwPagina->setDocument(std::move(document));
}

// Drops the shown pages after a failed preview when they belong to other operators than those just
// asked for. Trimmed codes are compared in order: with 12 and 15 on show, asking for 12 and 20
// clears the pane, while asking for 12 and 15 again keeps it.
void TfrmImpOcupacao::forgetOtherOperatorsDocument() {
    const std::shared_ptr<OccupancyDocument>& shown = pvwPagina->document();
    if (!shown) return;
    // The operators asked for are the ones the server gave for the criteria; when even that
    // failed, the document's own list is all there is to go by and it stays.
    QStringList asked;
    // A closed dataset gives -1, the loop then never runs, and the empty list keeps the document.
    const int code = cdsOperadores->Active() ? cdsOperadores->FieldIndex(QStringLiteral("CDOPERADOR")) : -1;
    for (int r = 0; code >= 0 && r < cdsOperadores->RecordCount(); ++r) asked << cdsOperadores->cellText(r, code).trimmed();
    QStringList inDocument;
    for (const Operator& o : shown->operators()) inDocument << o.code.trimmed();
    if (asked.isEmpty() || asked == inDocument) return;
    pvwPagina->setDocument(nullptr);
    lblFalhaBusca->setText(QStringLiteral("Não foi possível buscar as atividades de %1.").arg(m_fetching));
    lblFalhaBusca->show();
}

void TfrmImpOcupacao::sbtImprimirClick(QObject*) {
    std::shared_ptr<OccupancyDocument> document = MontaDocumento();
    if (!document) return;
    QPrinter printer(QPrinter::HighResolution);
    // Taken from the finished document, which is why the layout comes before the printer is
    // chosen.
    printer.setPageLayout(document->pageLayout());
    printer.setDocName(QStringLiteral("VOR00224 - Planilha de Ocupação"));
    if (!printChoices().choosePrinter(printer, host().mainForm())) return;
    const int total = static_cast<int>(document->operators().size());
    const bool done = withProgress(QStringLiteral("Imprimindo..."), total, [&](const auto& step) {
        return document->print(printer, [&](int operatorsDone, int) { return step(operatorsDone); });
    });
    // Discards the job where the print system allows it. The document is laid out in full all the
    // same, so it still goes to the preview below.
    if (!done) printer.abort();
    pvwPagina->setDocument(std::move(document));
}

bool TfrmImpOcupacao::GravaPdf(OccupancyDocument& document, const QString& path) {
    // Written beside the target and renamed at the end: a cancelled or failed job leaves no
    // half document, and a file of that name that was there stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()).toStdString());
    bool done = false;
    {
        // The inner block destroys the writer before the file is committed or cancelled, so
        // nothing writes to the file afterwards. If print throws, commit is never reached and
        // QSaveFile drops its temporary file.
        QPdfWriter writer(&file);
        writer.setResolution(static_cast<int>(kDotsPerInch));
        writer.setTitle(QStringLiteral("Planilha de Ocupação"));
        writer.setCreator(QStringLiteral("VOR00224"));
        const int total = static_cast<int>(document.operators().size());
        done = withProgress(QStringLiteral("Gravando o PDF..."), total, [&](const auto& step) {
            return document.print(writer, [&](int operatorsDone, int) { return step(operatorsDone); });
        });
    }
    if (!done) {
        file.cancelWriting();
        return false;
    }
    // Only here does the new file take the target's place, so a write error met along the way also
    // surfaces at this point.
    if (!file.commit())
        throw Exception(QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()).toStdString());
    return true;
}

void TfrmImpOcupacao::sbtPdfClick(QObject*) {
    std::shared_ptr<OccupancyDocument> document = MontaDocumento();
    if (!document) return;
    const QString path =
        printChoices().choosePdfFile(QDir::home().filePath(QStringLiteral("VOR00224.pdf")), host().mainForm());
    // An empty path means no file was chosen; the laid-out document is dropped and the preview
    // stays unchanged.
    if (path.isEmpty()) return;
    // The result is not needed: a cancelled write still leaves a complete document to show. A
    // write that throws skips the preview.
    GravaPdf(*document, path);
    pvwPagina->setDocument(std::move(document));
}

// ---- help -------------------------------------------------------------------------------------

QString TfrmImpOcupacao::helpText() const {
    return QStringLiteral(
        "<h3>Impressão da Planilha de Ocupação</h3>"
        "<p>Imprime, grava em PDF ou mostra na tela as atividades planejadas dos operadores responsáveis "
        "no período, em lista (uma seção por operador) ou em semanas (uma grade de horas por dia).</p>"
        "<p>Escolha o período, as situações, o formato e os operadores: todos ou uma lista, e ainda "
        "por departamento, equipe e cargo. <b>Visualizar</b> mostra as páginas; as setas passam de página.</p>"
        "<h4>Teclas</h4><ul><li><b>F1</b>: esta ajuda.</li><li><b>Esc</b> no andamento: cancela o trabalho.</li></ul>"
        "<h4>Mensagens</h4><ul>"
        "<li><i>Escolha ao menos uma situação.</i></li>"
        "<li><i>Operador deve ser informado.</i> e as de departamento, equipe e cargo: a opção Lista "
        "foi escolhida sem códigos.</li>"
        "<li><i>Nenhum operador responsável atende à escolha.</i>: não há o que imprimir.</li>"
        "<li><i>Não foi possível buscar as atividades de ...</i>: o servidor falhou; a visualização não "
        "mostra páginas de outros operadores. Clique em Visualizar para tentar de novo.</li>"
        "</ul>");
}

// ---- screenshots ------------------------------------------------------------------------------

QList<std::pair<QString, std::function<void()>>> TfrmImpOcupacao::screenViews() {
    // Builds an action to run later, so the radio button's pointer is captured by value. The
    // clicks pass through the same handlers as a user's, with the options then on the screen.
    const auto preview = [this](TRadioButton* layout) {
        return [this, layout] {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
            layout->click();
            sbtVisualizar->click();
        };
    };
    return {{QStringLiteral("VOR00224"), preview(rbtLista)}, {QStringLiteral("VOR00224-semana"), preview(rbtSemana)}};
}

// Only the layout changes between the two rounds; period, situations and criteria are taken as
// they stand on the screen. A file enters the returned list only once it has been written, so the
// list may hold fewer than four names.
QStringList TfrmImpOcupacao::writeDocuments(const QString& dir) {
    QStringList written;
    for (const auto& each : {std::pair{rbtLista, QStringLiteral("VOR00224-lista")},
                             std::pair{rbtSemana, QStringLiteral("VOR00224-semana")}}) {
        TRadioButton* layout = each.first;
        const QString name = each.second;
        runGuarded([&] {
            layout->click();
            std::shared_ptr<OccupancyDocument> document = MontaDocumento();
            // Leaves only this layout's round; the loop goes on to the next.
            if (!document) return;
            const QString png = QDir(dir).filePath(name + QStringLiteral("-pagina1.png"));
            if (document->renderPage(0, 110).save(png)) written << png;
            const QString pdf = QDir(dir).filePath(name + QStringLiteral(".pdf"));
            if (GravaPdf(*document, pdf)) written << pdf;
        });
    }
    return written;
}

}  // namespace vor::printing
