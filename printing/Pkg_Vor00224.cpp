// The package unit of PKG_VOR00224: the package's description and its start and end protocol.
#include "PackageDescription.h"

#include "printing/Cli_Vor00224.h"
#include "screens/common/ScreenEntry.h"

namespace {

VorUnitEntry g_units[] = {
    {"Pkg_Vor00224", nullptr, nullptr, 0},
    {"Cli_Vor00224", &vor::printing::Cli_Vor00224_Initialize, nullptr, 0},
};

}  // namespace

VOR_PACKAGE_PROTOCOL(g_units)
