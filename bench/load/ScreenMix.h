// The occupancy screen's calls as planners make them, for the load driver: one source per
// simulated screen, each with a branch, an operator, a period and a set of situations of its
// own that change the way a planner changes them.
#pragma once

#include "bench/server/LoadDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vor::load {

// What the calls are made of, read from the database and the server before the load starts.
struct DemoFacts {
    struct Branch {
        std::string code;
        std::vector<std::string> operators;  // CDOPERADOR as GetResp gives them
    };
    std::vector<Branch> branches;  // only branches with at least one responsible operator
    double today = 0;              // the server's day, at midnight (automation date)
    // Codes of the filter dialog's lookups (CARGO, EQUIPETRAB, DEPARTAMENTO); empty when the
    // database could not be read, and the filter then asks for "T" alone.
    std::vector<std::string> jobTitles, teams, departments;
};

enum class Method : std::uint8_t {
    GetAtividade,
    GetDiasAtividade,
    GetAtiviGeral,
    GetResp,
    GetRespFiltroVor,
    GetHoraServidor,
};
inline constexpr std::size_t kMethodCount = 6;
[[nodiscard]] const char* methodName(Method method) noexcept;

// Calls and latencies of one method, merged over clients after a run.
struct MethodStats {
    std::size_t calls = 0;
    std::size_t failures = 0;
    std::size_t rows = 0;           // rows of the packets answered, to show the arguments find data
    std::vector<double> latencies;  // seconds, in the order the answers came
};

class ScreenMix final : public bench::CallSource {
public:
    // A screen whose choices follow seed. facts must hold at least one branch; it is shared by
    // every client and read only.
    ScreenMix(std::shared_ptr<const DemoFacts> facts, std::uint64_t seed);

    [[nodiscard]] const bench::http::request<bench::http::string_body>& next() override;
    // A call succeeded when it was answered 200 with an ok result whose packet decodes, as the
    // screen's own client decodes it.
    [[nodiscard]] bool answered(const bench::http::response<bench::http::string_body>& response,
                                double seconds) override;
    void lost(const bench::beast::error_code& error) override;

    [[nodiscard]] const std::array<MethodStats, kMethodCount>& stats() const noexcept { return m_stats; }
    // The first few reasons calls failed, for the report.
    [[nodiscard]] const std::vector<std::string>& failureReasons() const noexcept { return m_reasons; }

private:
    [[nodiscard]] Method pickMethod();
    void pickBranch();
    void pickOperator();
    void maybeChangePeriod();
    void maybeToggleSituation();
    [[nodiscard]] std::string codeList(const std::vector<std::string>& codes);
    void fail(std::string reason);

    std::shared_ptr<const DemoFacts> m_facts;
    std::mt19937_64 m_random;
    std::size_t m_branch = 0;
    std::string m_operator;
    double m_startDay = 0;   // the period's first and last day, at midnight
    double m_endDay = 0;
    std::array<bool, 4> m_situations{true, true, true, true};  // P, A, I, C down
    std::int64_t m_id = 0;
    Method m_method = Method::GetHoraServidor;
    bench::http::request<bench::http::string_body> m_request;
    std::array<MethodStats, kMethodCount> m_stats{};
    std::vector<std::string> m_reasons;
};

}  // namespace vor::load
