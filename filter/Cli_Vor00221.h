// The filter dialog unit. It has no start or end work of its own.
#pragma once

namespace vor {
class TfrmFiltroPlanilhaOcup;
}

extern "C" {
// The filter dialog, created on first use and kept for the life of the package.
extern vor::TfrmFiltroPlanilhaOcup* frmFiltroPlanilhaOcup;
}

extern "C" {
// Creates the filter dialog once and shows it modally; returns when it is hidden.
void CriaFiltroPlanilhaOcup();
}
