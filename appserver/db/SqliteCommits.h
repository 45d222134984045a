// Whether any connection, of this process or another, has committed to an SQLite database
// since a moment seen before, known without a lock or a system call, so that answers read from
// tables that seldom change can be kept and handed out again while nothing has changed.
#pragma once

#include "appserver/db/KeptByKey.h"
#include "appserver/db/SqliteConnection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vor::db::detail {

// SQLite's readers learn whether the database changed from the header of the WAL index (the
// -shm file), which every writer rewrites in each commit: two copies, the second written first,
// so that equal copies are a complete header. Every SQLite since 3.7.0 shares that file with
// the others, so its layout cannot change. A header equal to one seen before means that no
// commit came in between; any commit, checkpoint restart or recovery gives another.
class SqliteCommits {
public:
    // The header's words at one moment.
    using Mark = std::array<std::uint32_t, 12>;

    // Watches the database of c, which must stay open as long as this (its mapping of the index
    // is the one read). A database that is not in WAL mode, or whose index cannot be mapped,
    // gives no mark at all: everything that relies on one reads the database instead.
    explicit SqliteCommits(SqliteConnection& c);

    // The header now; nullopt while a commit is writing it, or with no index.
    [[nodiscard]] std::optional<Mark> now() const noexcept;

private:
    const volatile std::uint32_t* m_header = nullptr;
};

// Answers kept by key, each with the mark it was read after; an answer is handed out again only
// while the database's mark is still that one.
class KeptAnswers {
public:
    explicit KeptAnswers(std::unique_ptr<SqliteConnection> watched)
        : m_watched(std::move(watched)), m_commits(*m_watched) {}

    // The answer for key: the one kept when the database has not changed since it was read,
    // otherwise read() (which must read the database only, on any connection), kept for the next
    // call. Throws what read throws; nothing is kept then.
    template <class Read>
    [[nodiscard]] wire::Packet get(const std::string& key, Read&& read) {
        // The mark is taken before the read, whose snapshot is then this one or later: an answer
        // is never kept under a mark older than a commit it misses.
        const std::optional<SqliteCommits::Mark> mark = m_commits.now();
        if (!mark) return read();
        if (const auto entry = m_kept.find(key); entry && (*entry)->mark == *mark) return (*entry)->answer;
        auto entry = std::make_shared<const Entry>(Entry{*mark, read()});
        m_kept.keep(key, entry);
        return entry->answer;
    }

private:
    struct Entry {
        SqliteCommits::Mark mark;
        wire::Packet answer;
    };
    std::unique_ptr<SqliteConnection> m_watched;
    SqliteCommits m_commits;
    KeptByKey<std::shared_ptr<const Entry>> m_kept;
};

}  // namespace vor::db::detail
