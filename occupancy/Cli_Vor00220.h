// The occupancy screen unit: the screen TfrmPlanilhaOcup, its entry procedures and the
// package's exported state.
#pragma once

#include "framework/BaseForms.h"
#include "framework/NetConnection.h"

namespace vor {

class TfrmPlanilhaOcup : public fw::TfrmPadraoGrid {
    Q_OBJECT
public:
    explicit TfrmPlanilhaOcup(QWidget* parent = nullptr);

    void FormCreate(QObject* sender) override;

    void netPlanilhaOcupBeforeConnect(QObject* sender);

    fw::TNetConnection* netPlanilhaOcup = nullptr;

private:
    void buildForm();  // the form description, Frm_Vor00220.cpp
};

}  // namespace vor

extern "C" {
// The package's exported state. boIdCriado is true exactly when the screen was created in this
// load of the package; the create-once rule tests it and never the form reference.
extern vor::TfrmPlanilhaOcup* frmPlanilhaOcup;
extern bool boIdCriado;
extern bool boPrimVez;

// Starts the screen: creates it once per load and shows it. Exceptions pass to the caller.
void IniProc();
// Creates the occupancy screen once (while boIdCriado is false) and shows it, with the
// hourglass cursor meanwhile. An exception from the creation leaves boIdCriado false and the
// cursor as the hourglass; one from showing leaves boIdCriado true.
void CriaPlanilhaOcupacao();
}

namespace vor {
// Start and end sections of the unit.
void Cli_Vor00220_Initialize();
void Cli_Vor00220_Finalize();
}  // namespace vor
