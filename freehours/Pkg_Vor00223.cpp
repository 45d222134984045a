// The package unit of the free-hours screen: its description and its start and end protocol.
#include "PackageDescription.h"

#include "framework/PackageUnits.h"
#include "freehours/Cli_Vor00223.h"

#include <iterator>

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor00223", nullptr, nullptr, 0},
    {"Cli_Vor00223", &vor::Cli_Vor00223_Initialize, &vor::Cli_Vor00223_Finalize, 0},
};

const char* const g_requires[] = {VOR_PACKAGE_REQUIRES};

VorPackageInfo g_info = {"PKG_VOR00223", g_units, static_cast<int>(std::size(g_units)), g_requires,
                         static_cast<int>(std::size(g_requires))};

int g_started = 0;

}  // namespace

extern "C" {

extern const char PACKAGEINFO[] = VOR_PACKAGE_DESCRIPTION;

VorPackageInfo* GetPackageInfoTable() { return &g_info; }

void Initialize() { vor::fw::startUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }

void Finalize() { vor::fw::endUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }

// The package's entry: creates the free-hours screen once per load and shows it.
void IniProc() { CriaHorasLivres(); }
}
