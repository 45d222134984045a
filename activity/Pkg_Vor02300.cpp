// The package unit of the activity screen: its description and its start and end protocol.
#include "PackageDescription.h"

#include "activity/Cli_Vor02300.h"
#include "screens/common/ScreenEntry.h"

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor02300", nullptr, nullptr, 0},
    {"Cli_Vor02300", &vor::Cli_Vor02300_Initialize, &vor::Cli_Vor02300_Finalize, 0},
};

}  // namespace

VOR_PACKAGE_PROTOCOL(g_units)

extern "C" {
// The package's entry: creates the activity screen once per load, shows it and opens the
// activity that the launch names.
void IniProc() { CriaAtividade(); }
}
