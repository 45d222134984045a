// The package protocol between the host's loader and a screen package (a shared library in
// the host's package folder). The package exports, with C linkage:
//   GetPackageInfoTable  the table below: the units it contains, in start order, and the
//                        packages it requires;
//   Initialize, Finalize run the units' start sections in order (each once) and their end
//                        sections in reverse;
//   PACKAGEINFO          the package description as text, the same as the .pkg file that the
//                        loader reads beside the library before loading it;
//   IniProc              the entry that starts the package's screen.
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
