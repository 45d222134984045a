// The package unit of the free-hours screen: its description and its start and end protocol.
#include "PackageDescription.h"

#include "freehours/Cli_Vor00223.h"
#include "screens/common/ScreenEntry.h"

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor00223", nullptr, nullptr, 0},
    {"Cli_Vor00223", &vor::Cli_Vor00223_Initialize, &vor::Cli_Vor00223_Finalize, 0},
};

}  // namespace

VOR_PACKAGE_PROTOCOL(g_units)

extern "C" {
// The package's entry: creates the free-hours screen once per load and shows it.
void IniProc() { CriaHorasLivres(); }
}
