// The package protocol between the host's loader and a screen package (a shared library in
// the host's package folder). The package exports, with C linkage:
//   GetPackageInfoTable  the table below: the units it contains, in start order, and the
//                        packages it requires;
//   Initialize, Finalize run the units' start sections in order (each once) and their end
//                        sections in reverse;
//   PACKAGEINFO          the package description as text, the same as the .pkg file that the
//                        loader reads beside the library before loading it;
//   IniProc              the entry that starts the package's screen; the values that LoadBPL
//                        was given for it are readable meanwhile (launchValues, below).
#pragma once

extern "C" {

struct VorUnitEntry {
    const char* name;
    void (*initialize)();  // may be null: no start work
    void (*finalize)();    // may be null: no end work
    int startedAs;         // 0 while not started; otherwise this unit was the n-th to start
};

struct VorPackageInfo {
    const char* name;
    VorUnitEntry* units;
    int unitCount;
    const char* const* required;  // names of the packages it requires
    int requireCount;
};

using VorGetPackageInfoTableFn = VorPackageInfo* (*)();
using VorProcFn = void (*)();
}

#include <QVariantList>

namespace vor::fw {

// The values that LoadBPL hands to the package it starts: zero-based, in the order its caller
// listed them. The host sets them around the package's IniProc with a LaunchValues scope; the
// package reads them with launchValues() while its IniProc runs (its screen's creation step
// included). A launch made from inside another package's IniProc gets its own values, and the
// outer launch sees its own again when the inner one has returned.
class LaunchValues {
public:
    explicit LaunchValues(QVariantList values);
    ~LaunchValues();
    LaunchValues(const LaunchValues&) = delete;
    LaunchValues& operator=(const LaunchValues&) = delete;

private:
    friend const QVariantList& launchValues() noexcept;
    QVariantList m_values;
    const LaunchValues* m_outer;
};

// The values of the launch under way; empty outside a launch and for a launch without values.
[[nodiscard]] const QVariantList& launchValues() noexcept;

}  // namespace vor::fw
