#include "Cli_Vor00221.h"

extern "C" {
vor::TfrmFiltroPlanilhaOcup* frmFiltroPlanilhaOcup = nullptr;
}

// Replaced by the dialog itself as it lands; until then the filter opens nothing.
extern "C" void CriaFiltroPlanilhaOcup() {}
