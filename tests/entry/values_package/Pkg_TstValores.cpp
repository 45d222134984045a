// A screen package for the tests alone: its IniProc writes down the values of its launch, so a
// test can see what LoadBPL handed through the package interface.
#include "framework/Package.h"

#include <iterator>
#include <vector>

namespace {

std::vector<QVariantList> g_received;

VorUnitEntry g_units[] = {{"Pkg_TstValores", nullptr, nullptr, 0}};
const char* const g_requires[] = {"vorframework"};
VorPackageInfo g_info = {"PKG_TSTVALORES", g_units, 1, g_requires, 1};

}  // namespace

extern "C" {

extern const char PACKAGEINFO[] = "Package=PKG_TSTVALORES\nContains=Pkg_TstValores\nRequires=vorframework\n";

VorPackageInfo* GetPackageInfoTable() { return &g_info; }
void Initialize() { g_units[0].startedAs = 1; }
void Finalize() { g_units[0].startedAs = 0; }

void IniProc() { g_received.push_back(vor::fw::launchValues()); }

// The values of every launch so far, in order.
const std::vector<QVariantList>* ReceivedValues() { return &g_received; }
}
