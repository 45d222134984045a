#include "Cli_Vor00220.h"

#include "framework/Host.h"
#include "framework/Services.h"

extern "C" {
vor::TfrmPlanilhaOcup* frmPlanilhaOcup = nullptr;
bool boIdCriado = false;
bool boPrimVez = false;

void IniProc() { CriaPlanilhaOcupacao(); }

void CriaPlanilhaOcupacao() {
    vor::fw::host().setScreenCursor(-11);
    if (!boIdCriado) {
        vor::fw::Application::CreateForm(frmPlanilhaOcup);
        boIdCriado = true;
    }
    frmPlanilhaOcup->Show();
    vor::fw::host().setScreenCursor(0);
}
}

namespace vor {

using namespace fw;

void Cli_Vor00220_Initialize() { boIdCriado = false; }
void Cli_Vor00220_Finalize() {}

TfrmPlanilhaOcup::TfrmPlanilhaOcup(QWidget* parent) : TfrmPadraoGrid(parent) { buildForm(); }

void TfrmPlanilhaOcup::FormCreate(QObject*) {
    ActiveShowAvi(host().mainForm(), 0);
    try {
        netPlanilhaOcup->Open();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
    boPrimVez = true;
}

void TfrmPlanilhaOcup::netPlanilhaOcupBeforeConnect(QObject*) {
    netPlanilhaOcup->Host = WebURL();
    netPlanilhaOcup->Port = WebPort();
}

}  // namespace vor
