// The demo-data generator itself, placed around a given day so that tests can pin the date.
#pragma once

#include "appserver/db/DataLoader.h"
#include "appserver/db/DemoData.h"

#include <cstdint>

namespace vor::db {

// Adds the demo rows for options.seed and options.activities to loader, the activities spread
// over the months around today (an automation date, a whole day). The caller commits. The same
// seed, count and day give the same rows. Throws std::invalid_argument for a negative count.
void generateDemoData(DataLoader& loader, const DemoOptions& options, std::int64_t today);

}  // namespace vor::db
