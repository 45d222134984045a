#include "Cli_Vor00221.h"

extern "C" {
vor::TfrmFiltroPlanilhaOcup* frmFiltroPlanilhaOcup = nullptr;
}
