// The package unit of the agenda screen: its description and its start and end protocol.
#include "PackageDescription.h"

#include "agenda/Cli_Vor00222.h"
#include "screens/common/ScreenEntry.h"

namespace {
VorUnitEntry g_units[] = {
    {"Pkg_Vor00222", nullptr, nullptr, 0},
    {"Cli_Vor00222", &vor::Cli_Vor00222_Initialize, nullptr, 0},
};
}  // namespace

VOR_PACKAGE_PROTOCOL(g_units)

// The package's entry: creates the agenda once per load and shows it.
extern "C" void IniProc() { CriaAgenda(); }
