// One GetHorasLivres call for 1,000 operators over 366 days, over loopback, against the
// GetAtividade calls that fetch the same activity rows (one per operator, the busy situations,
// the same period) on the same server, and against those queries run in-process. Prints the
// ratios; asserts nothing about time.
//
//   vor_bench_freehours [--db URL] [--operators N] [--runs N]
// The database is filled once with N operators (default 1,000) and a year of activities each.
#include "appserver/Server.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "server/Measure.h"
#include "wire/DateTime.h"
#include "wire/Rpc.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>
#include <cstring>
#include <string>

using namespace vor;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// OLE dates count days in the whole part and time of day in the fraction, so kStart is 45292 and
// kStart + 1.5 is noon on 2 January. 2024 is a leap year, hence 366 days up to kEnd.
const double kStart = wire::toOleDate({2024, 1, 1, 0, 0, 0, 0});
const double kEnd = wire::toOleDate({2024, 12, 31, 23, 59, 0, 0});

// Pads to five digits, so 7 becomes OP00007 and codes keep one length up to 99,999 operators.
std::string operatorCode(int i) {
    char code[16];
    std::snprintf(code, sizeof code, "OP%05d", i);
    return code;
}

// A year of a planner's branch: on each weekday two to three activities per operator at working
// hours, a fifth of them concluded, now and then one over several days.
void fill(const std::string& url, int operators) {
    auto loader = db::openLoader(url);
    loader->add(db::BranchRow{"0001", "Matriz"});
    loader->add(db::ProcessRow{"PR1", "Visita"});
    for (int i = 0; i < operators; ++i)
        loader->add(db::OperatorRow{operatorCode(i), "Operador " + std::to_string(i), "0001", true, {}, {}, {}});
    loader->add(db::TaskRow{"0001", 1});
    // A fixed start value makes each filling with the same number of operators draw the same
    // activities, so runs on different databases stay comparable.
    std::uint64_t state = 20240101;
    const auto next = [&](int below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The multiplication wraps modulo 2^64 on purpose of the generator. The shift keeps the
        // upper 31 bits, which vary better than the low ones; the result lies in 0 to below - 1,
        // so below must be positive.
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(below));
    };
    std::int64_t number = 0;
    // P stands twice, so it is drawn two times in five and the others once. C is not among the
    // situations asked for in main, which leaves about four fifths of the rows to fetch.
    static const char kSituations[] = {'P', 'P', 'A', 'I', 'C'};
    for (int i = 0; i < operators; ++i) {
        for (int day = 0; day < 366; ++day) {
            const double date = kStart + day;
            // Gives 0 for Sunday to 6 for Saturday: 1 January 2024 is 45292, and (45292 + 6) % 7 =
            // 1, a Monday.
            const int weekday = static_cast<int>((static_cast<std::int64_t>(date) + 6) % 7);
            if (weekday == 0 || weekday == 6) continue;
            const int count = 2 + next(2);
            for (int a = 0; a < count; ++a) {
                // Starts fall from 08:00 to 17:59, as next(600) gives 0 to 599 minutes; 1440
                // minutes make one day.
                const double start = date + (8 * 60 + next(10 * 60)) / 1440.0;
                // One in a hundred lasts 1 to 3 whole days, the others 30 to 179 minutes. Nothing
                // keeps an operator's activities apart, so they may overlap or run past 18:00.
                const double length = next(100) == 0 ? 1 + next(3) : (30 + next(150)) / 1440.0;
                loader->add(db::ActivityRow{"0001", 1, ++number, "PR1", operatorCode(i), kSituations[next(5)], start,
                                            start + length});
            }
        }
    }
    loader->commit();
    std::printf("filled %s: %d operators, %lld activities\n", url.c_str(), operators, static_cast<long long>(number));
}

// One connection kept open for all calls, so the thousand reference calls do not each pay for a
// new one. Calls are strictly one after another: the buffer and the id belong to the call under
// way.
class Caller {
public:
    explicit Caller(std::uint16_t port) : m_stream(m_ioc) {
        m_stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Without this, small writes could be held back waiting for an acknowledgement, and that
        // delay would weigh on the many short calls.
        m_stream.socket().set_option(tcp::no_delay(true));
    }
    // Sends one request, waits for its answer and returns the number of rows. Decoding the packet
    // is part of the measured time, and anything but an OkResult throws, so a failed call cannot
    // pass for a fast one.
    std::size_t call(const char* object, const char* method, const std::vector<wire::Argument>& args) {
        http::request<http::string_body> req{http::verb::post, std::string("/") + object, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.keep_alive(true);
        req.body() = wire::encodeRequest(++m_id, method, args);
        req.prepare_payload();
        http::write(m_stream, req);
        http::response_parser<http::string_body> parser;
        // Beast's default limit for a response body is 8 MB; a year of free stretches for many
        // operators may exceed it. The decoder's own limit is raised to the same 1 GiB below.
        parser.body_limit(std::uint64_t{1} << 30);
        http::read(m_stream, m_buffer, parser);
        wire::Limits limits;
        limits.maxBodyBytes = std::size_t{1} << 30;
        const auto response = wire::decodeResponse(parser.get().body(), m_id, limits);
        const auto* ok = std::get_if<wire::OkResult>(&response);
        if (ok == nullptr) throw std::runtime_error(std::string(method) + " failed over loopback");
        return ok->packet.rowCount();
    }

private:
    // Declared before the stream, which is built on it and must be destroyed first.
    net::io_context m_ioc;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::int64_t m_id = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string url = "sqlite:build/bench-data/freehours-1000.db";
    int operators = 1000;
    int runs = 3;
    // Arguments are read in pairs of name and value; a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--db")) url = argv[i + 1];
        else if (!std::strcmp(argv[i], "--operators")) operators = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::stoi(argv[i + 1]);
    }
    // Filled only when empty, so --operators has no effect on a database that already holds data.
    if (!db::databaseHasData(url)) fill(url, operators);
    std::shared_ptr<db::Database> database(db::openDatabase(url, 4));
    appserver::ServerOptions options;
    options.port = 0;
    options.logCalls = false;
    options.maxBodyBytes = 1u << 20;
    appserver::Server server(options, database);
    Caller caller(server.port());

    // The codes come from the database, not from the operators option, so the calls and the
    // printed count match what is stored.
    std::vector<std::string> codes;
    const wire::Packet resp = database->resp("0001");
    for (std::size_t r = 0; r < resp.rowCount(); ++r) codes.emplace_back(resp.text(r, 1));
    const db::Situations busy = {"P", "A", "I", ""};

    std::size_t activityRows = 0, freeRows = 0;
    const auto atividadeOverLoopback = [&] {
        // The lambda runs once per measured run; without the reset the printed count would add up
        // over the runs.
        activityRows = 0;
        for (const std::string& code : codes) {
            std::string padded = code;
            // The code is sent filled with blanks to 12 characters: OP00007 gets five.
            padded.resize(12, ' ');
            activityRows += caller.call("VOR00220.rdmPlanilhaOcup", "GetAtividade",
                                        {wire::Argument::string("0001"), wire::Argument::string(padded, true),
                                         wire::Argument::string("P", true), wire::Argument::string("A", true),
                                         wire::Argument::string("I", true), wire::Argument::string("", true),
                                         wire::Argument::dateTime(kStart, true), wire::Argument::dateTime(kEnd, true)});
        }
    };
    const auto atividadeInProcess = [&] {
        std::size_t rows = 0;
        for (const std::string& code : codes) rows += database->atividade("0001", code, busy, kStart, kEnd).rowCount();
        activityRows = rows;
    };
    // Times of day are fractions of a day: 8.0 / 24 is 08:00 and 18.0 / 24 = 0.75 is 18:00. The
    // digits 2 to 6 are Monday to Friday, and 60 is the least length in minutes.
    const auto horasLivres = [&] {
        freeRows = caller.call("VOR00223.rdmHorasLivres", "GetHorasLivres",
                               {wire::Argument::string("0001"), wire::Argument::string("T", true),
                                wire::Argument::string("T", true), wire::Argument::string("T", true),
                                wire::Argument::string("T", true), wire::Argument::dateTime(kStart, true),
                                wire::Argument::dateTime(kEnd, true), wire::Argument::dateTime(8.0 / 24, true),
                                wire::Argument::dateTime(18.0 / 24, true), wire::Argument::string("23456", true),
                                wire::Argument::real(60, true)});
    };

    std::printf("%zu operators, 366 days, office hours Monday to Friday, 60 minutes at least\n", codes.size());
    const auto [loopback, subject] = bench::alternateMedians(runs, atividadeOverLoopback, horasLivres);
    // Printed before the in-process run, which writes its own count to activityRows.
    std::printf("reference: %zu GetAtividade calls over loopback, %zu activity rows: %.3f s\n", codes.size(), activityRows,
                loopback);
    std::printf("subject:   one GetHorasLivres call over loopback, %zu free stretches: %.3f s\n", freeRows, subject);
    // Below 1 the single call is the quicker way: 2 s against 4 s prints 0.50x.
    std::printf("ratio GetHorasLivres / GetAtividade over loopback: %.2fx\n", subject / loopback);
    const double inProcess = bench::medianSeconds(runs, atividadeInProcess);
    std::printf("reference: the same %zu GetAtividade queries in-process: %.3f s\n", codes.size(), inProcess);
    std::printf("ratio GetHorasLivres over loopback / GetAtividade queries in-process: %.2fx\n", subject / inProcess);
    server.stop();
    return 0;
}
