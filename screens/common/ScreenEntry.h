// A screen package's entry: the create-once rule every package's Cria... procedure follows, and
// the package protocol (framework/Package.h) over the package's table of units.
#pragma once

#include "framework/Form.h"
#include "framework/Host.h"
#include "framework/PackageUnits.h"

#include <iterator>

namespace vor::screens {

// Creates the screen once per load of the package (while created is false) through the host's
// application object and shows it, with the hourglass cursor meanwhile. afterCreate, when
// given, runs on the new screen before created is set. A failure in the creation or in
// afterCreate leaves created false and the cursor as the hourglass; one from showing leaves
// created true. The rule tests the flag, never the form reference, which may outlive a reload.
template <class Form, class AfterCreate>
void createOnce(Form*& form, bool& created, AfterCreate&& afterCreate) {
    fw::host().setScreenCursor(fw::crHourGlass);
    if (!created) {
        fw::Application::CreateForm(form);
        afterCreate(*form);
        created = true;
    }
    form->Show();
    fw::host().setScreenCursor(fw::crDefault);
}

template <class Form>
void createOnce(Form*& form, bool& created) {
    createOnce(form, created, [](Form&) {});
}

}  // namespace vor::screens

// Defines the package protocol's C entries (PACKAGEINFO, GetPackageInfoTable, Initialize,
// Finalize) over units, the package's array of VorUnitEntry in start order. Used once, in the
// package unit, after the PackageDescription.h that vor_screen_package generates.
#define VOR_PACKAGE_PROTOCOL(units)                                                                         \
    namespace {                                                                                             \
    const char* const g_requires[] = {VOR_PACKAGE_REQUIRES};                                                \
    VorPackageInfo g_info = {VOR_PACKAGE_NAME, units, static_cast<int>(std::size(units)), g_requires,       \
                             static_cast<int>(std::size(g_requires))};                                      \
    int g_started = 0;                                                                                      \
    }                                                                                                       \
    extern "C" {                                                                                            \
    extern const char PACKAGEINFO[] = VOR_PACKAGE_DESCRIPTION;                                              \
    VorPackageInfo* GetPackageInfoTable() { return &g_info; }                                               \
    void Initialize() { vor::fw::startUnits(units, static_cast<int>(std::size(units)), g_started); }        \
    void Finalize() { vor::fw::endUnits(units, static_cast<int>(std::size(units)), g_started); }            \
    }
