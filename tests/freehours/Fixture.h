// A small branch whose week a planner can read at a glance, on a real application server
// in-process on a loopback port, for the free-hours tests. Monday 11 March 2024:
//   Ana Lima (000101, department D01): pending 09:00-10:30 and in progress 10:00-12:00 (they
//     overlap), concluded 14:00-16:00 (does not count), halted from Tuesday 16:00 to Wednesday
//     11:00 (over midnight);
//   Bruno Sá (000102, D01): pending 07:00-08:30 (before the working hours and into them),
//     13:00-13:30 and 13:30-15:00 (touching);
//   Carla Dias (000103, D02): nothing;
//   Davi Reis (000104, not responsible) and Eva Luz (000201, branch 0002) busy all day.
#pragma once

#include "appserver/db/DataLoader.h"
#include "common/AppServer.h"
#include "wire/DateTime.h"

#include <string>

namespace vor::test {

// The system's date-time of a day of March 2024 at an hour.
inline double march(int day, int hour = 0, int minute = 0) {
    return wire::toOleDate({2024, 3, day, hour, minute, 0, 0});
}

// The branch above on the tests' one in-process server, every caller let through, its clock
// fixed at Monday 11 March 2024, 10:00.
class FreeHoursServer : public AppServer {
public:
    FreeHoursServer() : AppServer(Options{&fill, 0, march(11, 10), {}, true}) {}

private:
    static void fill(const std::string& url) {
        auto loader = db::openLoader(url);
        loader->add(db::BranchRow{"0001", "Matriz"});
        loader->add(db::BranchRow{"0002", "Filial Sul"});
        loader->add(db::DepartmentRow{"D01", "Comercial"});
        loader->add(db::DepartmentRow{"D02", "Suporte"});
        loader->add(db::TeamRow{"E1", "Campo"});
        loader->add(db::JobTitleRow{"C1", "Consultor"});
        loader->add(db::OperatorRow{"000101", "Ana Lima", "0001", true, "D01", "E1", "C1"});
        loader->add(db::OperatorRow{"000102", "Bruno Sá", "0001", true, "D01", "E1", "C1"});
        loader->add(db::OperatorRow{"000103", "Carla Dias", "0001", true, "D02", "E1", "C1"});
        loader->add(db::OperatorRow{"000104", "Davi Reis", "0001", false, "D02", "E1", "C1"});
        loader->add(db::OperatorRow{"000201", "Eva Luz", "0002", true, "D02", "E1", "C1"});
        loader->add(db::ProcessRow{"PR1", "Visita"});
        loader->add(db::TaskRow{"0001", 1});
        loader->add(db::TaskRow{"0002", 1});
        int number = 0;
        const auto activity = [&](const char* branch, const char* who, char situation, double start, double end) {
            loader->add(db::ActivityRow{branch, 1, ++number, "PR1", who, situation, start, end});
        };
        activity("0001", "000101", 'P', march(11, 9), march(11, 10, 30));
        activity("0001", "000101", 'A', march(11, 10), march(11, 12));
        activity("0001", "000101", 'C', march(11, 14), march(11, 16));
        activity("0001", "000101", 'I', march(12, 16), march(13, 11));
        activity("0001", "000102", 'P', march(11, 7), march(11, 8, 30));
        activity("0001", "000102", 'P', march(11, 13), march(11, 13, 30));
        activity("0001", "000102", 'P', march(11, 13, 30), march(11, 15));
        activity("0001", "000104", 'P', march(11, 0), march(13, 23, 59));
        activity("0002", "000201", 'P', march(11, 0), march(13, 23, 59));
        loader->commit();
    }
};

}  // namespace vor::test
