#include "ScreenMix.h"

#include "Facts.h"

#include "wire/CodeList.h"
#include "wire/Rpc.h"

#include <algorithm>
#include <cassert>
#include <variant>

namespace vor::load {

namespace http = bench::http;
using wire::Argument;

const char* methodName(Method method) noexcept {
    switch (method) {
        case Method::GetAtividade: return "GetAtividade";
        case Method::GetDiasAtividade: return "GetDiasAtividade";
        case Method::GetAtiviGeral: return "GetAtiviGeral";
        case Method::GetResp: return "GetResp";
        case Method::GetRespFiltroVor: return "GetRespFiltroVor";
        case Method::GetHoraServidor: return "GetHoraServidor";
    }
    return "?";
}

namespace {

constexpr const char* kServerObject = "/VOR00220.rdmPlanilhaOcup";
constexpr std::size_t kKeptReasons = 5;

// The screen brings operator codes to 12 characters with blanks before most calls.
std::string padded(const std::string& code) {
    return code.size() >= 12 ? code.substr(0, 12) : code + std::string(12 - code.size(), ' ');
}

}  // namespace

ScreenMix::ScreenMix(std::shared_ptr<const DemoFacts> facts, std::uint64_t seed)
    : m_facts(std::move(facts)), m_random(seed) {
    assert(m_facts && !m_facts->branches.empty());
    m_request = {http::verb::post, kServerObject, 11};
    m_request.set(http::field::host, "127.0.0.1");
    m_request.set(http::field::content_type, "application/json");
    if (!authorization().empty()) m_request.set(http::field::authorization, authorization());
    m_request.keep_alive(true);
    // A screen opens on its branch with the period it shows first: today to 30 days on.
    pickBranch();
    m_startDay = m_facts->today;
    m_endDay = m_facts->today + 30;
}

// Out of every 20 calls: the day list 10 times (an operator change, a period or a situation
// changed on the day page), the week grid 4 (twice per operator change: the page shown and the
// change on it), the month and year pages 3, and one each of the operator list (a branch
// change), the filter dialog and the server's clock (a screen opened).
Method ScreenMix::pickMethod() {
    const int r = std::uniform_int_distribution<int>(0, 19)(m_random);
    if (r < 10) return Method::GetAtividade;
    if (r < 14) return Method::GetDiasAtividade;
    if (r < 17) return Method::GetAtiviGeral;
    if (r < 18) return Method::GetResp;
    if (r < 19) return Method::GetRespFiltroVor;
    return Method::GetHoraServidor;
}

void ScreenMix::pickBranch() {
    m_branch = std::uniform_int_distribution<std::size_t>(0, m_facts->branches.size() - 1)(m_random);
    pickOperator();
}

void ScreenMix::pickOperator() {
    const auto& operators = m_facts->branches[m_branch].operators;
    assert(!operators.empty());
    m_operator = operators[std::uniform_int_distribution<std::size_t>(0, operators.size() - 1)(m_random)];
}

// A planner moves the period now and then: somewhere from three months back to two ahead, for
// a day, a week, a month or a quarter.
void ScreenMix::maybeChangePeriod() {
    if (std::uniform_int_distribution<int>(0, 9)(m_random) != 0) return;
    static constexpr std::array<int, 4> kSpans{0, 6, 30, 90};
    m_startDay = m_facts->today + std::uniform_int_distribution<int>(-90, 60)(m_random);
    m_endDay = m_startDay + kSpans[std::uniform_int_distribution<std::size_t>(0, kSpans.size() - 1)(m_random)];
}

void ScreenMix::maybeToggleSituation() {
    if (std::uniform_int_distribution<int>(0, 9)(m_random) != 0) return;
    const auto i = std::uniform_int_distribution<std::size_t>(0, 3)(m_random);
    m_situations[i] = !m_situations[i];
}

// "T" half the time (the filter's "all"), otherwise one to three codes of the lookup.
std::string ScreenMix::codeList(const std::vector<std::string>& codes) {
    if (codes.empty() || std::uniform_int_distribution<int>(0, 1)(m_random) == 0) return "T";
    std::vector<std::string> picked;
    const int count = std::uniform_int_distribution<int>(1, 3)(m_random);
    std::sample(codes.begin(), codes.end(), std::back_inserter(picked), count, m_random);
    return wire::formatCodeList(picked);
}

const http::request<http::string_body>& ScreenMix::next() {
    m_method = pickMethod();
    const std::string& branch = m_facts->branches[m_branch].code;
    static constexpr std::array<const char*, 4> kLetters{"P", "A", "I", "C"};
    const auto situation = [&](std::size_t i) { return Argument::string(m_situations[i] ? kLetters[i] : "", true); };
    std::vector<Argument> params;
    switch (m_method) {
        case Method::GetAtividade:
            if (std::uniform_int_distribution<int>(0, 4)(m_random) == 0) pickOperator();
            maybeChangePeriod();
            maybeToggleSituation();
            params = {Argument::string(branch),
                      Argument::string(padded(m_operator), true),
                      situation(0), situation(1), situation(2), situation(3),
                      Argument::dateTime(m_startDay + 8.0 / 24.0, true),
                      Argument::dateTime(m_endDay + 18.0 / 24.0, true)};
            break;
        case Method::GetDiasAtividade:
            params = {Argument::string(branch), Argument::string(m_operator), Argument::real(m_startDay, true),
                      Argument::real(m_endDay, true)};
            break;
        case Method::GetAtiviGeral:
            params = {Argument::string(branch), Argument::string(padded(m_operator), true),
                      situation(0), situation(1), situation(2), situation(3)};
            break;
        case Method::GetResp:
            pickBranch();
            params = {Argument::string(m_facts->branches[m_branch].code)};
            break;
        case Method::GetRespFiltroVor:
            // Job titles, teams, departments: the order the filter dialog sends them in.
            params = {Argument::string(branch), Argument::string(codeList(m_facts->jobTitles), true),
                      Argument::string(codeList(m_facts->teams), true),
                      Argument::string(codeList(m_facts->departments), true)};
            break;
        case Method::GetHoraServidor:
            break;
    }
    m_request.body() = wire::encodeRequest(++m_id, methodName(m_method), params);
    m_request.prepare_payload();
    return m_request;
}

bool ScreenMix::answered(const http::response<http::string_body>& response, double seconds) {
    MethodStats& stats = m_stats[static_cast<std::size_t>(m_method)];
    ++stats.calls;
    stats.latencies.push_back(seconds);
    if (response.result() != http::status::ok) {
        fail("HTTP " + std::to_string(response.result_int()));
        return false;
    }
    try {
        const wire::Response decoded = wire::decodeResponse(response.body(), m_id);
        if (const auto* failed = std::get_if<wire::FailedResult>(&decoded)) {
            fail("failed result: " + failed->message);
            return false;
        }
        if (const auto* error = std::get_if<wire::RpcError>(&decoded)) {
            fail("error " + std::to_string(error->code) + ": " + error->message);
            return false;
        }
        stats.rows += std::get<wire::OkResult>(decoded).packet.rowCount();
    } catch (const std::exception& e) {
        fail(std::string("answer not understood: ") + e.what());
        return false;
    }
    return true;
}

void ScreenMix::lost(const bench::beast::error_code& error) {
    MethodStats& stats = m_stats[static_cast<std::size_t>(m_method)];
    ++stats.calls;
    fail("no answer: " + error.message());
}

void ScreenMix::fail(std::string reason) {
    ++m_stats[static_cast<std::size_t>(m_method)].failures;
    if (m_reasons.size() < kKeptReasons) m_reasons.push_back(std::string(methodName(m_method)) + ": " + std::move(reason));
}

}  // namespace vor::load
