#include "ScreenShots.h"

#include "Cli_Vor00220.h"
#include "filter/Cli_Vor00221.h"
#include "framework/Host.h"
#include "wire/CodeList.h"

#include <QApplication>
#include <QMdiSubWindow>

namespace vor {

using namespace fw;

namespace {
// The first codes of a lookup as the pick list would hand them back; empty when the lookup
// cannot be read.
QString firstCodes(TADOIBQuery& query, const QString& keyField, int count) {
    try {
        query.Close();
        query.Open();
        TDataSet& rows = *query.Query();
        const int key = rows.FieldIndex(keyField);
        std::vector<std::string> codes;
        for (int r = 0; r < rows.RecordCount() && r < count; ++r) codes.push_back(rows.cellText(r, key).toStdString());
        return QString::fromStdString(wire::formatCodeList(codes));
    } catch (const std::exception&) {
        return {};
    }
}
}  // namespace

void showFilterForShot() {
    if (!frmFiltroPlanilhaOcup) Application::CreateForm(frmFiltroPlanilhaOcup);
    TfrmFiltroPlanilhaOcup& dialog = *frmFiltroPlanilhaOcup;
    QWidget* main = host().mainForm();
    dialog.setParent(main, Qt::Dialog);
    dialog.move(main->mapToGlobal(QPoint((main->width() - dialog.width()) / 2, (main->height() - dialog.height()) / 2)));
    dialog.show();
    dialog.activate();
    dialog.rbtListaDep->setChecked(true);
    dialog.stDept = firstCodes(*dialog.qryDept, QStringLiteral("CDDEPTO"), 2);
    dialog.rbtListaEq->setChecked(true);
    dialog.stEquipe = firstCodes(*dialog.qryEquipTrab, QStringLiteral("CDEQUIPETRAB"), 2);
    QApplication::processEvents();
}

void hideFilterForShot() {
    if (frmFiltroPlanilhaOcup) frmFiltroPlanilhaOcup->hide();
}

QList<std::pair<QString, std::function<void()>>> TfrmPlanilhaOcup::screenViews() {
    // The window maximized, as a user would to see the whole year, and each tab picked through
    // the tab widget, as a click would, so that the page fetches.
    const auto pick = [this](TTabSheet* page) {
        return [this, page] {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
            pgcAtividade->setCurrentWidget(page);
        };
    };
    // A planner's session: the first operator's day, the next operator's day (the navigator's
    // button, as a user moves), then that operator's week, month and year, then the filter.
    return {{QStringLiteral("VOR00220-dia"), pick(tshDia)},
            {QStringLiteral("VOR00220-dia-outro-operador"), [pick, this] {
                 pick(tshDia)();
                 dbnPadrao->button(TNavigateBtn::nbNext)->click();
             }},
            {QStringLiteral("VOR00220-semana"), pick(tshSemana)},
            {QStringLiteral("VOR00220-mes"), pick(tshMes)},
            {QStringLiteral("VOR00220-ano"), pick(tshAno)},
            // Last: the filter dialog stays up over the day page once shown.
            {QStringLiteral("VOR00221"), [pick, this] {
                 pick(tshDia)();
                 showFilterForShot();
             }}};
}

}  // namespace vor
