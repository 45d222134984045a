// What a save costs: one SalvaAtividade over loopback against a one-day GetAtividade of the same
// operator on the same database and server (the reference, measured in the same run), on SQLite
// and PostgreSQL; then saves per second with 50 planners through two instances on PostgreSQL,
// and whether every save still either won or was refused. Prints figures; asserts nothing.
//   vor_bench_activity [--activities N] [--runs N] [--clients N] [--seconds N]
#include "appserver/db/DemoData.h"
#include "support/PostgresServer.h"
#include "tests/activity_server/Contention.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace vor;
using namespace vor::activity_test;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's samples in run order. An even count gives the
// upper of the two middle values: of 200 samples, index 100, the 101st smallest. No samples give
// 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The busiest responsible operator of branch 0001 and one of that operator's days with activities,
// with one activity of that day to save.
struct Subject {
    std::string op, task, activity;
    // Whole days on a scale where 1970-01-01 is 25569, without the time of day.
    double day = 0;
};

// Takes the first activity of branch 0001 by task and activity number, passing over those in state
// 'C', and that activity's operator and day. The order makes the choice repeatable on the same
// data.
Subject subjectOf(const std::string& url) {
    // Both statements must yield the same day number. PostgreSQL's timestamp becomes seconds since
    // 1970, then days, then is shifted: 2024-03-10 is day 19792, so 45361. FLOOR and the integer
    // cast drop the time of day.
    const auto rows = db::test::plainQuery(
        url, url.starts_with("sqlite:")
                 ? "SELECT CDOPERRESP, NRTAREFA, NRPLATIVTARE, CAST(DTINPATIVTAR AS INTEGER) FROM ATIVTAREFA WHERE CDFILIAL = '0001'"
                   " AND IDSITATIVTAR <> 'C' ORDER BY NRTAREFA, NRPLATIVTARE LIMIT 1"
                 : "SELECT CDOPERRESP, NRTAREFA, NRPLATIVTARE, FLOOR(EXTRACT(EPOCH FROM DTINPATIVTAR) / 86400) + 25569"
                   " FROM ATIVTAREFA WHERE CDFILIAL = '0001' AND IDSITATIVTAR <> 'C' ORDER BY NRTAREFA, NRPLATIVTARE LIMIT 1");
    // With no matching row, at(0) throws, so the database must be filled first.
    return {rows.at(0)[0], rows.at(0)[1], rows.at(0)[2], std::stod(rows.at(0)[3])};
}

// Reads and saves alternate within one loop, so a drift in the machine's load falls on both
// medians alike. The bench user is added only when the store lacks it.
void saveAgainstRead(const char* name, const std::string& url, int runs) {
    auto users = db::openUserStore(url, 1);
    if (!users->user("bench"))
        users->addUser({"bench", auth::hashPassword(kPassword, auth::HashCost::minimal()), true, {"0001"}, {"0001"}});
    Instance server(url, 4);
    const std::string token = server.signIn("bench");
    const Subject s = subjectOf(url);
    // The range ends 0.99999 of a day after it starts, just under a second before midnight, so the
    // next day stays out. Day 45361 is sent as 45361.000000 to 45361.999990.
    const std::string read = "\"0001\",\"" + s.op + "\",\"P\",\"A\",\"I\",\"C\",{\"type\":\"datetime\",\"value\":" +
                             std::to_string(s.day) + "},{\"type\":\"datetime\",\"value\":" + std::to_string(s.day + 0.99999) + "}";
    std::vector<double> reads, saves;
    for (int i = 0; i < runs; ++i) {
        // The reference: the occupancy object's one-day day list of the same operator.
        const auto t0 = Clock::now();
        // The connection is made inside the timed span, so its cost counts towards the read.
        vor::testing::TestConnection c(server.port());
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetAtividade","params":[)" + read + "]}";
        std::string r = "POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "Authorization: Bearer " + token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        c.send(r);
        (void)c.read();
        reads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        // Fetched anew in each run and outside both timings: the save sends back the row's
        // version, which the previous save may have changed.
        const json current = server.call(token, "GetAtividadeTarefa", "\"0001\",\"" + s.task + "\",\"" + s.activity + "\"");
        const auto row = rowsOf(current).at(0);
        const double start = std::stod(row.at("DTINPATIVTAR"));
        // Lengths run from 30 to 89 minutes, as fractions of a 1440-minute day, and start over at
        // i = 60. Consecutive runs thus never send the same end for an unchanged start.
        const double end = start + (30.0 + i % 60) / 1440.0;
        const auto t1 = Clock::now();
        const json saved = server.saveIn(s.task, token, s.activity, std::stod(row.at("NRVERSAO")), row.at("CDPROCESSO"),
                                       row.at("CDOPERRESP"), "A", start, end);
        saves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        // A failed save is reported on stderr, and its time stays among the samples.
        if (status(saved) != "ok") std::fprintf(stderr, "save failed: %s\n", saved.dump().c_str());
    }
    std::printf("%-10s one-day GetAtividade %.3f ms, SalvaAtividade %.3f ms: %.2fx (target at most 3x)\n", name,
                median(reads), median(saves), median(saves) / median(reads));
}

}  // namespace

int main(int argc, char** argv) {
    long long activities = 200000;
    int runs = 200, clients = 50, seconds = 20;
    // Options come in name and value pairs; an unknown pair is skipped, and so is a last name
    // without a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--activities")) activities = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--clients")) clients = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
    }
    testsupport::TempDir dir("vorbench-activity-");
    const std::string sqlite = "sqlite:" + (dir.path() / "demo.db").string();
    db::fillDemoData(sqlite, {20240310, activities});
    saveAgainstRead("SQLite", sqlite, runs);
    if (!testsupport::postgresAvailable()) {
        std::printf("PostgreSQL is not installed: its figures are skipped\n");
        return 0;
    }
    testsupport::PostgresServer pg;
    const std::string demo = pg.createDatabase("demo");
    // Filled with the same arguments as the SQLite database, so that the two lines of figures can
    // be compared.
    db::fillDemoData(demo, {20240310, activities});
    saveAgainstRead("PostgreSQL", demo, runs);

    const std::string contended = pg.createDatabase("contended");
    loadActivityFixture(contended);
    // Task 100 gets ten activities of Ana Lima's.
    for (int n = 4; n <= 10; ++n)
        db::test::plainExec(contended, "INSERT INTO ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP,"
                                       " IDSITATIVTAR, DTINPATIVTAR, DTFIPATIVTAR) VALUES ('0001', 100, " +
                                           std::to_string(n) + ", 'VIS', 'OP1', 'P', '2024-03-12 08:00', '2024-03-12 09:00')");
    // Two servers share one database, so rival saves of an activity can reach it through different
    // instances.
    Instance a(contended, 8), b(contended, 8);
    const ContentionResult r = contend(contended, {&a, &b}, clients, 10, std::chrono::seconds(seconds));
    // Rates divide by the duration the run reports, not the one asked for: 3000 wins in 20 s print
    // as 150. Other failures are a total.
    std::printf("PostgreSQL, %d planners on 10 activities through 2 instances for %.0f s: %.0f saves/s won, "
                "%.0f/s refused as changed, %lld other failures\n",
                clients, r.seconds, static_cast<double>(r.wins.size()) / r.seconds,
                static_cast<double>(r.refused) / r.seconds, r.otherFailures);
    return 0;
}
