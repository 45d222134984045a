#include "appserver/db/SqliteConnection.h"

#include "appserver/db/OwnerOnly.h"

#include <chrono>
#include <thread>

namespace vor::db::detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr long long kMmapBytes = 1LL << 30;

// Waits for another connection's lock: within a call until its deadline or cancellation,
// outside one (start-up, loading) for kBusyTimeoutMs. Returning 0 gives up with SQLITE_BUSY.
int waitForLock(void*, int attempt) {
    constexpr auto kStep = std::chrono::milliseconds(5);
    if (const CallContext* call = currentCall()) {
        if (call->stopReason() != CancelReason::None) return 0;
    } else if (static_cast<long long>(attempt) * kStep.count() >= kBusyTimeoutMs) {
        return 0;
    }
    std::this_thread::sleep_for(kStep);
    return 1;
}

// Called every few thousand steps of a statement: a non-zero answer interrupts it.
int stopStatement(void*) {
    const CallContext* call = currentCall();
    return call != nullptr && call->stopReason() != CancelReason::None ? 1 : 0;
}
constexpr int kProgressSteps = 1000;

// SQLite's memory statistics take one process-wide mutex on every allocation, which every
// connection's statements contend for; nothing here reads them. Only possible before SQLite
// starts, so the first connection of the process asks (a later ask would change nothing).
void withoutMemoryStatistics() {
    static const bool once = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)once;
}

}  // namespace

// A plain message for a failure code: what failed, never the SQL or the data; SQLite's own
// words go into the detail for the server's log. A statement that a call's deadline or
// cancellation stopped (through the busy or progress handler below) says so instead.
[[noreturn]] void sqliteFail(int rc, sqlite3* db) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        if (const CallContext* call = currentCall()) call->check();
    }
    std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: throw DatabaseError("database busy", std::move(detail));
        case SQLITE_CANTOPEN: throw DatabaseError("database unavailable", std::move(detail));
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: throw DatabaseError("database file is damaged or not a database", std::move(detail));
        case SQLITE_FULL: throw DatabaseError("database disk full", std::move(detail));
        case SQLITE_READONLY:
        case SQLITE_PERM: throw DatabaseError("database is read-only", std::move(detail));
        case SQLITE_IOERR: throw DatabaseError("database input/output error", std::move(detail));
        case SQLITE_NOMEM: throw DatabaseError("database out of memory", std::move(detail));
        case SQLITE_CONSTRAINT: throw DatabaseError("data refused by a database constraint", std::move(detail));
        default: throw DatabaseError("query failed", std::move(detail));
    }
}

SqliteConnection::SqliteConnection(const std::string& path, int cacheKiB) {
    createOwnerOnly(path);
    withoutMemoryStatistics();
    const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string detail = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(rc == SQLITE_CANTOPEN ? "database unavailable" : "query failed",
                            detail + " (" + path + ")");
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, waitForLock, nullptr);
    sqlite3_progress_handler(m_db, kProgressSteps, stopStatement, nullptr);
    try {
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec("PRAGMA foreign_keys = ON");
        exec("PRAGMA cache_size = -" + std::to_string(cacheKiB));
        // Reads through the mapping skip a copy per page; the file is ours alone to write.
        exec("PRAGMA mmap_size = " + std::to_string(kMmapBytes));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

}  // namespace vor::db::detail
