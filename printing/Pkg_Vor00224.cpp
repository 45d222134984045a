// The package unit of PKG_VOR00224: the package's description and its start and end protocol.
#include "PackageDescription.h"

#include <iterator>
#include "framework/PackageUnits.h"
#include "printing/Cli_Vor00224.h"

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor00224", nullptr, nullptr, 0},
    {"Cli_Vor00224", &vor::printing::Cli_Vor00224_Initialize, nullptr, 0},
};

const char* const g_requires[] = {VOR_PACKAGE_REQUIRES};

VorPackageInfo g_info = {"PKG_VOR00224", g_units, static_cast<int>(std::size(g_units)), g_requires,
                         static_cast<int>(std::size(g_requires))};

int g_started = 0;

}  // namespace

extern "C" {

extern const char PACKAGEINFO[] = VOR_PACKAGE_DESCRIPTION;

VorPackageInfo* GetPackageInfoTable() { return &g_info; }

void Initialize() { vor::fw::startUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }

void Finalize() { vor::fw::endUnits(g_units, static_cast<int>(std::size(g_units)), g_started); }
}
