// One GetAtividade call of about 50 and about 5,000 rows over loopback (request written, sent,
// answered, decoded on the client) against the same query run in-process on the same database.
// Prints ratios; asserts nothing about time.
//
//   vor_bench_atividade [--db URL] [--activities N] [--runs N]
// The database is filled with demo data of N activities (default 1,000,000) when it has none.
#include "LoadDriver.h"
#include "appserver/Server.h"
#include "SignedIn.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "wire/DateTime.h"
#include "wire/Rpc.h"

#include <cstdio>
#include <future>
#include <string>

using namespace vor;
namespace net = bench::net;
namespace http = bench::http;
namespace beast = bench::beast;
using tcp = bench::tcp;

namespace {

// Matches the four one-letter situation arguments built in main, so the in-process query and the
// loopback call ask for the same rows.
const db::Situations kAll = {"P", "A", "I", "C"};

// Pads a code with spaces to exactly 12 characters: a 4-character code gets 8 spaces. A longer
// code would be cut to its first 12.
std::string bringTo12(std::string code) {
    code.resize(12, ' ');
    return code;
}

// One keep-alive connection that makes calls the way the client does.
class Caller {
public:
    // Connects at once and blocks until done, so the server has to be listening before a Caller is
    // built.
    Caller(std::uint16_t port, std::string authorization) : m_stream(m_ioc), m_authorization(std::move(authorization)) {
        m_stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Turns off Nagle's algorithm. Otherwise a small write could wait for an acknowledgement,
        // and that wait would be counted as loopback time.
        m_stream.socket().set_option(tcp::no_delay(true));
    }
    // Writes one request and blocks until its whole answer is read and decoded, so timing this
    // method covers the full round trip. Only the row count is returned. Anything but an OkResult
    // throws, which ends the benchmark instead of timing failed calls.
    std::size_t call(const std::vector<wire::Argument>& args) {
        http::request<http::string_body> req{http::verb::post, "/VOR00220.rdmPlanilhaOcup", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.set(http::field::authorization, m_authorization);
        req.keep_alive(true);
        // The id is raised before use, so the first request carries 1, and the same value is
        // handed to decodeResponse below for this answer.
        req.body() = wire::encodeRequest(++m_id, "GetAtividade", args);
        // Sets Content-Length from the body, so it must come after the body is assigned.
        req.prepare_payload();
        http::write(m_stream, req);
        http::response_parser<http::string_body> parser;
        // Beast limits a response body to 8 MB by default, and a larger answer would end the read
        // with an error. This allows 1 GiB.
        parser.body_limit(std::uint64_t{1} << 30);
        http::read(m_stream, m_buffer, parser);
        const auto response = wire::decodeResponse(parser.get().body(), m_id);
        const auto* ok = std::get_if<wire::OkResult>(&response);
        if (ok == nullptr) throw std::runtime_error("GetAtividade failed over loopback");
        return ok->packet.rowCount();
    }

private:
    // Must stay declared before m_stream, which is constructed from it and has to be destroyed
    // first.
    net::io_context m_ioc;
    beast::tcp_stream m_stream;
    // Kept between calls because Beast may read past the end of one message, and those bytes
    // belong to the next read.
    beast::flat_buffer m_buffer;
    std::string m_authorization;
    std::int64_t m_id = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string url = "sqlite:vor-bench-1m.db";
    std::int64_t activities = 1'000'000;
    int runs = 21;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value fails the i + 1 < argc test and falls through to
        // the usage text and exit code 2.
        if (a == "--db" && i + 1 < argc) url = argv[++i];
        else if (a == "--activities" && i + 1 < argc) activities = std::stoll(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: vor_bench_atividade [--db URL] [--activities N] [--runs N]\n");
            return 2;
        }
    }
    // A database that already holds data is used as it is, so --activities then has no effect.
    if (!db::databaseHasData(url)) {
        std::fprintf(stderr, "atividade: filling %s with %lld demo activities...\n", url.c_str(),
                     static_cast<long long>(activities));
        const auto start = bench::Clock::now();
        db::fillDemoData(url, db::DemoOptions{20240310, activities});
        std::fprintf(stderr, "atividade: filled in %.1f s\n",
                     std::chrono::duration<double>(bench::Clock::now() - start).count());
    }
    // Shared with the server below, so both sides of the comparison query through the same
    // Database object.
    std::shared_ptr<db::Database> database = db::openDatabase(url, 4);

    // The operator of branch 0001 with the most activities, and their activities by planned start.
    const wire::Packet resp = database->resp("0001");
    const int codeColumn = resp.fieldIndex("CDOPERADOR");
    std::string operatorCode;
    wire::Packet all;
    // Fetches each operator's activities over the widest period and keeps the largest packet. The
    // comparison is strict, so the first operator wins a tie, and all stays empty when nobody has
    // an activity.
    for (std::size_t r = 0; r < resp.rowCount(); ++r) {
        const std::string code = bringTo12(std::string(resp.text(r, static_cast<std::size_t>(codeColumn))));
        wire::Packet p = database->atividade("0001", code, kAll, 0, wire::kOleDateEnd - 1);
        if (p.rowCount() > all.rowCount()) {
            all = std::move(p);
            operatorCode = code;
        }
    }
    if (all.rowCount() == 0) {
        std::fprintf(stderr, "atividade: the database has no activities in branch 0001\n");
        return 1;
    }
    const auto startColumn = static_cast<std::size_t>(all.fieldIndex("DTINPATIVTAR"));

    appserver::ServerOptions options;
    // Port 0 lets the system pick a free port, which server.port() reports to the Caller.
    options.port = 0;
    options.logCalls = false;
    // Has to run before the server is constructed, because the access it returns is part of the
    // server's options.
    const bench::SignedIn session = bench::signInBenchUser(url);
    options.access = session.access;
    appserver::Server server(options, database);
    Caller caller(server.port(), session.authorization);

    std::printf("atividade: GetAtividade over loopback against the same query in-process (%s)\n", url.c_str());
    std::printf("  %6s %12s %12s %7s %s\n", "rows", "in-process", "loopback", "ratio", "target");
    for (const std::size_t wanted : {std::size_t{50}, std::size_t{5000}}) {
        // The period runs from the first row's planned start to that of row k - 1. With 1,200
        // activities, the 5,000 case uses k = 1,200 and ends at row 1,199. The printed count comes
        // from the query and not from k, since later rows may share that last start.
        const std::size_t k = std::min(wanted, all.rowCount());
        const double periodStart = all.number(0, startColumn);
        const double periodEnd = all.number(k - 1, startColumn);
        // Same values as the in-process call, in the same order: branch, operator, the four
        // situations, then the period.
        const std::vector<wire::Argument> args = {
            wire::Argument::string("0001"),
            wire::Argument::string(operatorCode, true),
            wire::Argument::string("P", true),
            wire::Argument::string("A", true),
            wire::Argument::string("I", true),
            wire::Argument::string("C", true),
            wire::Argument::dateTime(periodStart, true),
            wire::Argument::dateTime(periodEnd, true),
        };
        std::size_t rows = 0;
        // The first callable stores the row count that the second checks against, so the
        // in-process query has to run first. With rows still 0, any answer with rows would throw.
        const auto [local, remote] = bench::alternateMedians(
            runs, [&] { rows = database->atividade("0001", operatorCode, kAll, periodStart, periodEnd).rowCount(); },
            [&] {
                if (caller.call(args) != rows) throw std::runtime_error("loopback and in-process rows differ");
            });
        std::printf("  %6zu %9.3f ms %9.3f ms %6.2fx %s\n", rows, local * 1e3, remote * 1e3, remote / local,
                    wanted == 50 ? "at most 2.0x" : "at most 1.3x");

        // Where the difference goes: the server runs the query on a thread of its own (whose core
        // has not just run it), writes the answer, and the client decodes it.
        const wire::Packet packet = database->atividade("0001", operatorCode, kAll, periodStart, periodEnd);
        std::string body;
        // Created once before the runs, so starting the thread is not part of the measured time.
        net::thread_pool other(1);
        // The plain query is timed again here, alternating with the other thread, so that
        // elsewhere is divided by a figure taken under the same conditions and not by the earlier
        // local.
        const auto [local2, elsewhere] = bench::alternateMedians(
            runs, [&] { (void)database->atividade("0001", operatorCode, kAll, periodStart, periodEnd); },
            [&] {
                std::promise<void> done;
                net::post(other, [&] {
                    (void)database->atividade("0001", operatorCode, kAll, periodStart, periodEnd);
                    done.set_value();
                });
                // Blocks until the posted query has signalled, so the time covers the hand-over,
                // the query and the wake-up. The wait also keeps the captured locals alive while
                // the query uses them.
                done.get_future().get();
            });
        // Encoding fills body and decoding reads it, so encoding must run first. The id encoded as
        // "1" corresponds to the 1 given to decodeResponse. The last body remains for the size
        // printed below.
        const auto [encode, decode] = bench::alternateMedians(
            runs, [&] { body = wire::encodeOk("1", packet); }, [&] { (void)wire::decodeResponse(body, 1); });
        std::printf("         the query on another thread %.3f ms (%.2fx); encoding %.3f ms, decoding %.3f ms, %zu bytes\n",
                    elsewhere * 1e3, elsewhere / local2, encode * 1e3, decode * 1e3, body.size());
    }
    server.stop();
    return 0;
}
