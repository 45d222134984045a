#include "appserver/db/SqliteCommits.h"

#include <atomic>
#include <bit>

namespace vor::db::detail {
namespace {

// The WAL index's layout (SQLite's "WAL-index format"): 32-bit words in the machine's order.
constexpr int kRegionBytes = 32 * 1024;
constexpr std::size_t kHeaderWords = std::tuple_size_v<SqliteCommits::Mark>;  // 48 bytes per copy
constexpr std::uint32_t kIndexVersion = 3007000;
constexpr std::size_t kInitWord = 3;   // the isInit byte is the first of the fourth word
constexpr std::uint32_t kInitMask = 0xFF;  // little-endian: the word's low byte

bool inWalMode(SqliteConnection& c) {
    SqliteQuery q(c, "PRAGMA journal_mode");
    return q.next() && q.text(0) == "wal";
}

// A read maps the index, as every connection's first read does.
void readOnce(SqliteConnection& c) {
    SqliteQuery q(c, "SELECT 1 FROM sqlite_schema LIMIT 1");
    while (q.next()) {
    }
}

}  // namespace

SqliteCommits::SqliteCommits(SqliteConnection& c) {
    static_assert(std::endian::native == std::endian::little, "the isInit test reads the low byte");
    if (!inWalMode(c)) return;
    readOnce(c);
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(c.raw(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
        return;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kRegionBytes, 0, &region) != SQLITE_OK || region == nullptr) return;
    m_header = static_cast<const volatile std::uint32_t*>(region);
    if (m_header[0] != kIndexVersion) m_header = nullptr;
}

std::optional<SqliteCommits::Mark> SqliteCommits::now() const noexcept {
    if (m_header == nullptr) return std::nullopt;
    Mark first{};
    Mark second{};
    for (std::size_t i = 0; i < kHeaderWords; ++i) first[i] = m_header[i];
    // The writer's order reversed: the first copy, then the second.
    std::atomic_thread_fence(std::memory_order_acquire);
    for (std::size_t i = 0; i < kHeaderWords; ++i) second[i] = m_header[kHeaderWords + i];
    if (first != second || first[0] != kIndexVersion || (first[kInitWord] & kInitMask) != 1) return std::nullopt;
    return first;
}

}  // namespace vor::db::detail
