// The start and end protocol that every screen package runs over its table of units
// (Package.h): start sections once each, in table order; end sections in the reverse order of
// their start.
#pragma once

#include "Package.h"

namespace vor::fw {

// Runs the start section of every unit of units[0..count) that has not started yet, in table
// order, numbering them in started. A unit whose start section raises stays not started and
// the exception goes to the caller (the loader).
inline void startUnits(VorUnitEntry* units, int count, int& started) {
    for (int i = 0; i < count; ++i) {
        VorUnitEntry& unit = units[i];
        if (unit.startedAs != 0) continue;
        if (unit.initialize) unit.initialize();
        unit.startedAs = ++started;
    }
}

// Runs the end sections of the started units in the reverse order of the table.
inline void endUnits(VorUnitEntry* units, int count, int& started) {
    for (int i = count - 1; i >= 0; --i) {
        VorUnitEntry& unit = units[i];
        if (unit.startedAs == 0) continue;
        unit.startedAs = 0;
        if (unit.finalize) unit.finalize();
    }
    started = 0;
}

}  // namespace vor::fw
