// The package unit of PKG_VOR00224: the package's description and its start and end protocol.
#include "PackageDescription.h"

#include <iterator>
#include "framework/Package.h"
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

// Runs the start section of every unit that has not started yet, in table order.
void Initialize() {
    for (VorUnitEntry& unit : g_units) {
        if (unit.startedAs != 0) continue;
        if (unit.initialize) unit.initialize();
        unit.startedAs = ++g_started;
    }
}

// Runs the end sections of the started units in the reverse order of their start.
void Finalize() {
    for (auto it = std::rbegin(g_units); it != std::rend(g_units); ++it) {
        if (it->startedAs == 0) continue;
        it->startedAs = 0;
        if (it->finalize) it->finalize();
    }
    g_started = 0;
}
}
