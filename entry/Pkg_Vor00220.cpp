// The package unit: the package's description and its start and end protocol.
#include "PackageDescription.h"

#include "filter/Cli_Vor00221.h"
#include "occupancy/Cli_Vor00220.h"
#include "screens/common/ScreenEntry.h"

namespace {

// In start order: the filter dialog's unit before the screen's, which uses it.
VorUnitEntry g_units[] = {
    {"Pkg_Vor00220", nullptr, nullptr, 0},
    {"Cli_Vor00221", nullptr, nullptr, 0},
    {"Cli_Vor00220", &vor::Cli_Vor00220_Initialize, &vor::Cli_Vor00220_Finalize, 0},
};

}  // namespace

VOR_PACKAGE_PROTOCOL(g_units)
