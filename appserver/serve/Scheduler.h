// How a call that needs the database is run: on the io thread that read it when it has lately
// been quick and another io thread is left free, otherwise on the worker pool; always under a
// deadline, and dropped or cancelled (in the database too) when its client goes or the server
// stops. The session's side of it is in Scheduler.cpp.
#pragma once

#include "appserver/Methods.h"
#include "appserver/db/CallContext.h"
#include "appserver/serve/Asio.h"
#include "appserver/serve/Reply.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vor::appserver::serve {

class Session;

// A call that usually finishes within this time is run on the io thread that read it when one
// is free to: the hand-off to a worker and back costs two thread wake-ups, which for such a call
// is a good part of its time.
constexpr std::chrono::microseconds kInlineBelow{1000};

// What each method has cost lately, so that the choice between running a call at once and
// handing it to the worker pool follows the calls as they come (a GetAtividade of one day is
// cheap, one of a year is not). Updated by every call, wherever it ran.
class CallCosts {
public:
    // One slot for each method of every served object.
    CallCosts();
    [[nodiscard]] bool cheap(const MethodSpec* method) const;
    void record(const MethodSpec* method, Clock::duration took);

private:
    // The method's slot; the number of slots for a method of no served object.
    [[nodiscard]] std::size_t slot(const MethodSpec* method) const;
    std::vector<std::pair<const MethodSpec*, std::size_t>> m_methods;  // each method's slot, by address
    std::vector<std::atomic<std::int64_t>> m_micros;
};

// What a call's work comes to: the reply to send, the record of a method's call for its log line
// (none for a request that is no such call), or a next step that takes the request further on
// the connection's strand instead of a reply (a token looked up, the call itself next).
struct Outcome {
    Reply reply;
    std::optional<CallRecord> record;
    std::function<void()> next;
};

// A method's answer as the reply to its call.
[[nodiscard]] inline Outcome answered(Answer&& answer) {
    return Outcome{jsonReply(http::status::ok, std::move(answer.body)), std::move(answer.record), {}};
}

// A call that needs the database, shared by its connection, the thread that runs it, its
// connection's deadline timer and a stopping server. Whoever moves it out of Queued first answers it: the
// thread that runs it, or the deadline, stop or the client's leaving before it ran.
struct Call {
    enum Phase { Queued, Running, Done };
    // work: what the call does, run under context; ended: its failed result when it was ended
    // (with the reason's text) before its work ran.
    using Work = std::function<Outcome()>;
    using Ended = std::function<Outcome(db::CancelReason reason, const std::string& why)>;
    Call(Work work, Ended ended, std::chrono::milliseconds budget, Clock::time_point started,
         std::weak_ptr<Session> session)
        : work(std::move(work)), ended(std::move(ended)), context(budget), started(started),
          session(std::move(session)) {}
    bool claim(Phase from, Phase to) {
        int expected = from;
        return phase.compare_exchange_strong(expected, to);
    }
    Work work;
    Ended ended;
    db::CallContext context;
    Clock::time_point started;
    std::atomic<int> phase{Queued};
    std::weak_ptr<Session> session;
};

// Ends a call from outside its connection's strand: cancels its work, and answers it at once
// when it has not started (when it runs, its own answer says why it stopped).
void endCall(const std::shared_ptr<Call>& call, db::CancelReason reason);

}  // namespace vor::appserver::serve
