/*
 * Keeps readings of the lookup tables in memory and hands one out only when its generation equals
 * the one the caller asks for. atGeneration() tries the kept copy first, then has reread() replace
 * it. Within a copy, the lookup maps stay fixed while tasks accumulate behind a lock:
 * missingTasks() names the numbers still to read, addTasks() stores their rows, and tasksOf() then
 * finds them. A listener thread runs alongside, reporting through atomics and stopped through an
 * eventfd; its state is recorded in each copy but does not decide which copy is used.
 */
#include "appserver/db/LookupCopies.h"

#include "appserver/db/Database.h"
#include "appserver/db/PostgresConnection.h"
#include "appserver/db/PostgresSql.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace vor::db::detail {
namespace {

using Clock = std::chrono::steady_clock;
// The wait doubles after each failure up to the maximum: 250, 500, 1000, 2000, 4000, then 5000 ms.
constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kMaxRetry{5'000};
constexpr std::chrono::seconds kConnectTimeout{5};

// Waits for fd (events) or the wake descriptor, at most until deadline. Returns the fd's revents,
// 0 on timeout, -1 when woken.
int waitFor(int fd, short events, int wake, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so that a remainder under one millisecond still sleeps instead of spinning
        // with a zero timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fds[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
        // Without a descriptor only the wake entry is polled, which makes this a sleep that stop()
        // can cut short. A deadline of max() waits without limit.
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, deadline == Clock::time_point::max() ? -1 : static_cast<int>(std::max<long long>(left, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // Looked at before fd, so stopping wins when both are ready. The eventfd is never read, so
        // once written it ends every later wait too.
        if (fds[0].revents) return -1;
        if (n == 0) return 0;
        return fds[1].revents;
    }
}

}  // namespace

std::string membershipKey(std::string_view op, std::string_view team) {
    std::string key;
    key.reserve(op.size() + team.size() + 1);
    // The separator keeps pairs apart that would otherwise join alike: "ab" with "c" and "a" with
    // "bc".
    key.append(op).append(1, '\x1f').append(team);
    return key;
}

// The pointers in out outlive the lock: entries are never erased or replaced, and an unordered_map
// keeps its elements in place when it grows. They last as long as the copy does.
bool LookupCopy::tasksOf(std::string_view branch, const std::vector<std::int64_t>& numbers,
                         std::vector<const Task*>& out) const {
    std::shared_lock lock(m_tasks->mutex);
    const auto tasks = m_tasks->byBranch.find(branch);
    if (tasks == m_tasks->byBranch.end()) return numbers.empty();
    out.resize(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto it = tasks->second.find(numbers[i]);
        // No entry means not read yet; an entry holding nullopt means read and found not to exist,
        // which gives a null pointer.
        if (it == tasks->second.end()) return false;
        out[i] = it->second ? &*it->second : nullptr;
    }
    return true;
}

std::vector<std::int64_t> LookupCopy::missingTasks(std::string_view branch, const std::vector<std::int64_t>& numbers) const {
    std::shared_lock lock(m_tasks->mutex);
    const auto tasks = m_tasks->byBranch.find(branch);
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> out;
    for (std::int64_t n : numbers)
        if ((tasks == m_tasks->byBranch.end() || !tasks->second.count(n)) && seen.insert(n).second) out.push_back(n);
    return out;
}

// Points into this copy's own maps, so those must not change afterwards. A null pointer means no
// key or no row for it; a pointer to an empty Text means the row is there and its name is NULL.
void LookupCopy::resolve(Task& t) const {
    if (t.item)
        if (const auto it = items.find(*t.item); it != items.end()) {
            t.itemProject = &it->second.project;
            t.itemName = &it->second.name;
            if (it->second.project)
                if (const auto p = projects.find(*it->second.project); p != projects.end()) t.projectName = &p->second;
        }
    if (t.client)
        if (const auto it = clients.find(*t.client); it != clients.end()) t.clientName = &it->second;
    if (t.prospect)
        if (const auto it = prospects.find(*t.prospect); it != prospects.end()) {
            t.prospectName = &it->second.name;
            if (it->second.town)
                if (const auto town = towns.find(*it->second.town); town != towns.end()) t.townName = &town->second;
        }
}

void LookupCopy::addTasks(std::string_view branch, const std::vector<std::int64_t>& asked,
                          std::vector<std::pair<std::int64_t, Task>> read) const {
    std::unique_lock lock(m_tasks->mutex);
    // The batch is kept whole or not at all, and numbers already stored count again here: with
    // 3,999,999 kept, a batch of two is dropped.
    if (m_tasks->count + asked.size() > kMaxTasks) return;
    auto it = m_tasks->byBranch.find(branch);
    if (it == m_tasks->byBranch.end()) it = m_tasks->byBranch.emplace(std::string(branch), std::unordered_map<std::int64_t, std::optional<Task>>{}).first;
    auto& tasks = it->second;
    for (auto& [n, task] : read) {
        resolve(task);
        // emplace leaves an existing entry alone, so two calls that read the same task do no harm
        // to pointers already handed out.
        if (tasks.emplace(n, std::move(task)).second) ++m_tasks->count;
    }
    // Must follow the loop above, since the first entry for a number stays. Asked 5 and 6 with
    // only 5 read, 6 is recorded as having no task.
    for (std::int64_t n : asked)
        if (tasks.emplace(n, std::nullopt).second) ++m_tasks->count;
}

LookupListener::LookupListener(std::string conninfo) : m_conninfo(std::move(conninfo)) {
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Started last, when the descriptor that run() waits on exists.
    m_thread = std::thread([this] { run(); });
}

LookupListener::~LookupListener() {
    // The thread must be joined before the descriptor it polls is closed.
    stop();
    if (m_wake >= 0) ::close(m_wake);
}

void LookupListener::stop() {
    if (!m_thread.joinable()) return;
    m_stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_thread.join();
}

void LookupListener::advance(bool listening) noexcept {
    // The upper bits count the changes and the lowest tells whether it listens: from 5,
    // advance(true) gives 7 and advance(false) gives 6. Only the listener thread writes it, so a
    // separate load and store are enough.
    const std::uint64_t next = ((m_state.load(std::memory_order_relaxed) >> 1) + 1) << 1;
    m_state.store(next | (listening ? 1 : 0), std::memory_order_release);
}

bool LookupListener::waitStop(std::chrono::milliseconds wait) {
    return waitFor(-1, 0, m_wake, Clock::now() + wait) < 0 || m_stopping;
}

void LookupListener::run() {
    std::chrono::milliseconds retry = kFirstRetry;
    while (!m_stopping) {
        // Connecting without blocking, so that stopping never waits for a database that is slow
        // to answer. Keep-alives notice a database gone silent instead of waiting on it for ever.
        const char* keys[] = {"application_name", "client_encoding", "keepalives", "keepalives_idle",
                              "keepalives_interval", "keepalives_count", "dbname", nullptr};
        const char* values[] = {"vorserver-consultas", "UTF8", "1", "10", "5", "3", m_conninfo.c_str(), nullptr};
        // The final 1 lets libpq expand dbname as a whole connection string; standing last, its
        // settings override those listed before it.
        PGconn* conn = PQconnectStartParams(keys, values, 1);
        bool ok = conn && PQstatus(conn) != CONNECTION_BAD;
        const auto deadline = Clock::now() + kConnectTimeout;
        // libpq asks that the first wait be for writing, before PQconnectPoll has been called.
        PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
        while (ok && poll != PGRES_POLLING_OK) {
            if (poll == PGRES_POLLING_FAILED) {
                ok = false;
                break;
            }
            // The socket is asked for each time because it may change while connecting; the
            // deadline covers the whole attempt, not one step.
            const int ready = waitFor(PQsocket(conn), poll == PGRES_POLLING_READING ? POLLIN : POLLOUT, m_wake, deadline);
            if (ready < 0) {
                PQfinish(conn);
                return;
            }
            if (ready == 0) {
                ok = false;
                break;
            }
            poll = PQconnectPoll(conn);
        }
        if (ok) {
            PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
            PGresult* r = PQexec(conn, (std::string("LISTEN ") + postgres_sql::kLookupChannel).c_str());
            ok = r && PQresultStatus(r) == PGRES_COMMAND_OK && PQsetnonblocking(conn, 1) == 0;
            PQclear(r);
        }
        if (!ok) {
            if (conn) PQfinish(conn);
            if (waitStop(retry)) return;
            retry = std::min(retry * 2, kMaxRetry);
            continue;
        }
        retry = kFirstRetry;
        m_connects.fetch_add(1, std::memory_order_acq_rel);
        advance(true);
        for (;;) {
            const int ready = waitFor(PQsocket(conn), POLLIN, m_wake, Clock::time_point::max());
            if (ready < 0) {
                PQfinish(conn);
                advance(false);
                return;
            }
            if (PQconsumeInput(conn) == 0) break;
            bool any = false;
            // Drains all that has arrived: three notifications read together move the state on
            // once and add one to m_heard.
            while (PGnotify* n = PQnotifies(conn)) {
                PQfreemem(n);
                any = true;
            }
            if (any) {
                advance(true);
                m_heard.fetch_add(1, std::memory_order_acq_rel);
            }
        }
        // Lost: whatever changed meanwhile went unheard, so no copy is trusted until listening
        // again, and the copies read before are never trusted again.
        PQfinish(conn);
        advance(false);
    }
}

LookupCopies::LookupCopies(std::string conninfo, Reader read)
    : m_listener(std::move(conninfo)), m_read(std::move(read)) {}

LookupCopyPtr LookupCopies::latest() const {
    std::lock_guard lock(m_mutex);
    return m_copy;
}

LookupCopyPtr LookupCopies::reread() noexcept {
    std::unique_lock reading(m_reading, std::try_to_lock);
    if (!reading.owns_lock()) return nullptr;
    try {
        // The state is taken before the reading's snapshot: a change committed after that
        // snapshot is notified after it, and moves the state on.
        const std::uint64_t before = m_listener.state();
        auto copy = std::make_shared<LookupCopy>(m_read());
        copy->heard = before;
        // Held only for the swap, not during the reading, so latest() can go on returning the
        // previous copy meanwhile.
        std::lock_guard lock(m_mutex);
        m_copy = copy;
        return copy;
    } catch (...) {
        // The call reads the tables itself; the next one tries again.
        return nullptr;
    }
}

LookupCopyPtr LookupCopies::atGeneration(std::int64_t generation) noexcept {
    LookupCopyPtr copy = latest();
    if (copy && copy->generation == generation) return copy;
    copy = reread();
    // A reading of another generation is still kept for later calls: asked for 8 when the database
    // has reached 9, this returns null, and the next call for 9 finds its copy.
    return copy && copy->generation == generation ? copy : nullptr;
}

}  // namespace vor::db::detail
