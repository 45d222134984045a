// Form description of the occupancy screen: components, positions, captions and bindings.
#include "Cli_Vor00220.h"

namespace vor {

void TfrmPlanilhaOcup::buildForm() {
    setObjectName(QStringLiteral("frmPlanilhaOcup"));
    setCaption(QStringLiteral("Planilha de Ocupação"));
    setDesignSize(680, 565);
    move(194, 187);
    lblCodTela->setText(QStringLiteral("VOR00220"));
    lblCodTela->setFixedWidth(52);

    netPlanilhaOcup = new fw::TNetConnection(this, QStringLiteral("netPlanilhaOcup"));
    netPlanilhaOcup->ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    netPlanilhaOcup->Host = QStringLiteral("127.0.0.1");
    netPlanilhaOcup->ThrowException = false;
    netPlanilhaOcup->BeforeConnect.connect(this, &TfrmPlanilhaOcup::netPlanilhaOcupBeforeConnect);
}

}  // namespace vor
