// Counters of the database layer that the server's metrics read: process-wide, relaxed.
#pragma once

#include <atomic>
#include <cstdint>

namespace vor::db {

// Calls that found every pooled connection busy and waited.
inline std::atomic<std::uint64_t> g_poolWaits{0};
// Calls that ended in a DatabaseError (unavailable, refused by the database, cancelled there).
inline std::atomic<std::uint64_t> g_databaseErrors{0};

}  // namespace vor::db
