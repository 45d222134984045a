// The package unit of the agenda screen: its description and its start and end protocol.
#include "PackageDescription.h"

#include "agenda/Cli_Vor00222.h"
#include "framework/PackageUnits.h"

#include <iterator>

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor00222", nullptr, nullptr, 0},
    {"Cli_Vor00222", &vor::Cli_Vor00222_Initialize, &vor::Cli_Vor00222_Finalize, 0},
};

const char* const g_requires[] = {VOR_PACKAGE_REQUIRES};

VorPackageInfo g_info = {"PKG_VOR00222", g_units, static_cast<int>(std::size(g_units)), g_requires,
                         static_cast<int>(std::size(g_requires))};

int g_started = 0;

}  // namespace

extern "C" {

extern const char PACKAGEINFO[] = VOR_PACKAGE_DESCRIPTION;

VorPackageInfo* GetPackageInfoTable() { return &g_info; }

void Initialize() { vor::fw::startUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }

void Finalize() { vor::fw::endUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }

// The package's entry: creates the agenda once per load and shows it.
void IniProc() { CriaAgenda(); }
}
