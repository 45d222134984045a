// The PostgreSQL server's copies of the small tables that every activity row and every
// responsible list reads, so that a call costs one round trip for the big tables only, or one
// tiny one for a list of the small ones. Internal to the database layer.
//
// A copy is exact or unused:
// - activity rows carry the lookups' generation read in their own snapshot (VORGERACAO, which
//   every change of a lookup table counts up in its transaction); a copy joins them only when it
//   was read at that generation;
// - the lists answered from memory read the generation first, in a round trip of their own,
//   and use only a copy of that generation. (The listener below only tells tests and the
//   benchmark what was heard; nothing relies on a notification coming in time.)
#pragma once

#include "appserver/db/KeptByKey.h"
#include "wire/Packet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vor::db::detail {

using Text = std::optional<std::string>;  // nullopt: SQL NULL

// Maps by text searched with a string_view: a row's key is looked up without copying it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// One reading of the lookup tables, all in one snapshot. Never changed once read.
struct LookupCopy {
    std::int64_t generation = 0;
    std::uint64_t heard = 0;  // the listener's state when the reading began

    struct Item {
        Text project, name;
    };
    struct Prospect {
        Text name;
        std::optional<std::int64_t> town;
    };
    struct Operator {
        std::string code, branch;
        Text name, responsible, department, team, jobTitle;
    };
    TextMap<Text> processes;  // CDPROCESSO → NMPROCESSO
    TextMap<Text> operatorNames;
    TextMap<Item> items;  // CDITEMTRAB
    TextMap<Text> projects;
    TextMap<Text> clients;
    TextMap<Prospect> prospects;
    std::unordered_map<std::int64_t, Text> towns;
    // Every operator, in the order of the responsible lists (name by the Portuguese rules, code).
    std::vector<Operator> operators;
    std::unordered_set<std::string, TextHash, std::equal_to<>> memberships;  // CDOPERADOR \x1f CDEQUIPETRAB
    std::array<wire::Packet, 3> lookups;          // by wire::Lookup

    // The tasks that activity rows reached, read at this copy's generation as they are first
    // needed (TAREFA is too big to read whole at every change). Safe to use from several threads.
    struct Task {
        Text reference, item, client, prospect, supplier;
        // The names its keys reach in this copy, found once when it is kept; null for none.
        const Text* itemProject = nullptr;
        const Text* itemName = nullptr;
        const Text* projectName = nullptr;
        const Text* clientName = nullptr;
        const Text* prospectName = nullptr;
        const Text* townName = nullptr;
    };
    // Sets out to the task of each number (null for one that does not exist) and returns true
    // when every one has been read; false, out unspecified, otherwise.
    bool tasksOf(std::string_view branch, const std::vector<std::int64_t>& numbers, std::vector<const Task*>& out) const;
    // The numbers, each once, whose tasks have not been read.
    [[nodiscard]] std::vector<std::int64_t> missingTasks(std::string_view branch, const std::vector<std::int64_t>& numbers) const;
    // Keeps the tasks read for the numbers asked; an asked number not among them has no task.
    // Beyond a bound (kMaxTasks) nothing more is kept, and the calls that would need more read
    // through the joining statements.
    void addTasks(std::string_view branch, const std::vector<std::int64_t>& asked,
                  std::vector<std::pair<std::int64_t, Task>> read) const;
    static constexpr std::size_t kMaxTasks = 4'000'000;

    // The lists answered from this copy, each made once: they depend on the copy and the call's
    // arguments alone (answerKey). Safe to use from several threads.
    [[nodiscard]] KeptByKey<wire::Packet>& answers() const noexcept { return *m_answers; }

private:
    void resolve(Task& task) const;

    struct TaskStore {
        std::shared_mutex mutex;
        std::size_t count = 0;
        TextMap<std::unordered_map<std::int64_t, std::optional<Task>>> byBranch;
    };
    std::unique_ptr<TaskStore> m_tasks = std::make_unique<TaskStore>();
    std::unique_ptr<KeptByKey<wire::Packet>> m_answers = std::make_unique<KeptByKey<wire::Packet>>();
};
using LookupCopyPtr = std::shared_ptr<const LookupCopy>;

// The key of a membership in LookupCopy::memberships.
[[nodiscard]] std::string membershipKey(std::string_view op, std::string_view team);

// A connection of its own that LISTENs for the lookup tables' notifications, on a thread of its
// own; it connects again by itself after a loss, waiting longer after each failure.
class LookupListener {
public:
    explicit LookupListener(std::string conninfo);
    // Stops as stop() does.
    ~LookupListener();
    LookupListener(const LookupListener&) = delete;
    LookupListener& operator=(const LookupListener&) = delete;

    // Where things stand: moves on every notification, every loss of the connection and every
    // new start of listening; odd while the connection listens.
    [[nodiscard]] std::uint64_t state() const noexcept { return m_state.load(std::memory_order_acquire); }
    [[nodiscard]] static bool listens(std::uint64_t state) noexcept { return (state & 1) != 0; }
    // Notifications heard so far, and starts of listening (tests wait on these).
    [[nodiscard]] std::uint64_t heard() const noexcept { return m_heard.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint64_t connects() const noexcept { return m_connects.load(std::memory_order_acquire); }

    // Closes the connection and joins the thread. Idempotent.
    void stop();

private:
    void run();
    void advance(bool listening) noexcept;
    bool waitStop(std::chrono::milliseconds wait);

    std::string m_conninfo;
    int m_wake = -1;  // eventfd: written to stop the thread
    std::atomic<std::uint64_t> m_state{0};
    std::atomic<std::uint64_t> m_heard{0};
    std::atomic<std::uint64_t> m_connects{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// The current copy and its reading. read() reads a copy from the database (throws
// DatabaseError); one reading runs at a time, and a call that finds another reading under way
// goes to the database instead of waiting for it.
class LookupCopies {
public:
    using Reader = std::function<LookupCopy()>;
    LookupCopies(std::string conninfo, Reader read);

    // A copy read at the generation given, read now when the last one is of another; null when
    // the reading gives another generation too, failed or is under way in another call.
    [[nodiscard]] LookupCopyPtr atGeneration(std::int64_t generation) noexcept;

    [[nodiscard]] const LookupListener& listener() const noexcept { return m_listener; }

private:
    [[nodiscard]] LookupCopyPtr latest() const;
    [[nodiscard]] LookupCopyPtr reread() noexcept;

    LookupListener m_listener;
    Reader m_read;
    mutable std::mutex m_mutex;  // guards m_copy
    LookupCopyPtr m_copy;
    std::mutex m_reading;
};

}  // namespace vor::db::detail
