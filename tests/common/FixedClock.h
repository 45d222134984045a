// A test's database with the server's clock fixed, in front of the real one; the activity
// selection can be made to fail as a database that went away does, for every operator or for
// one of them after some good answers.
#pragma once

#include "common/ForwardingDatabase.h"

#include <mutex>
#include <string>

namespace vor::test {

class FixedClock : public ForwardingDatabase {
public:
    // now: the server's SYSDATE, a system date-time.
    FixedClock(std::shared_ptr<db::Database> real, double now) : ForwardingDatabase(std::move(real)), m_now(now) {}

    wire::Packet horaServidor() override { return serverTime(m_now); }
    wire::Packet atividade(const std::string& b, const std::string& o, const db::Situations& s, double start,
                           double end) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_failAll || (o == m_failing && m_answersBeforeFailing-- <= 0))
                throw db::DatabaseError("database unavailable");
        }
        return ForwardingDatabase::atividade(b, o, s, start, end);
    }

    // Every operator's activities fail while fail is true.
    void failActivities(bool fail) {
        std::lock_guard lock(m_mutex);
        m_failAll = fail;
    }
    // The activities of operator fail, after as many good answers, until cleared with "".
    void failActivitiesOf(const std::string& op, int answersBefore = 0) {
        std::lock_guard lock(m_mutex);
        m_failing = op;
        m_answersBeforeFailing = answersBefore;
    }

private:
    const double m_now;
    std::mutex m_mutex;
    bool m_failAll = false;
    std::string m_failing;
    int m_answersBeforeFailing = 0;
};

}  // namespace vor::test
