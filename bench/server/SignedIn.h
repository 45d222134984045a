// The real sign-in check for the benchmarks: a user of their own in the database at url, signed
// in through the check, so that every call measured carries a bearer token and pays for it.
#pragma once

#include "appserver/auth/Gate.h"
#include "appserver/db/UserStore.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace vor::bench {

struct SignedIn {
    std::shared_ptr<appserver::Access> access;  // for ServerOptions::access
    std::string authorization;                 // "Bearer TOKEN"
};

inline SignedIn signInBenchUser(const std::string& url) {
    std::shared_ptr<db::UserStore> users = db::openUserStore(url, 1);
    const std::string password = auth::newToken();
    if (!users->user("bench"))
        users->addUser({"bench", auth::hashPassword(password, auth::HashCost::minimal()), true, {"0001", "0002", "0003"}});
    else
        users->setPasswordHash("bench", auth::hashPassword(password, auth::HashCost::minimal()));
    auth::GateOptions options;
    options.cost = auth::HashCost::minimal();
    auto gate = std::make_shared<auth::Gate>(users, options);
    appserver::RequestHead head;
    head.contentType = "application/json";
    const auto answer = gate->signIn(head, R"({"user":"bench","password":")" + password + "\"}");
    const auto at = answer.body.find("\"token\":\"");
    if (answer.status != 200 || at == std::string::npos) throw std::runtime_error("the bench user cannot sign in");
    const auto start = at + 9;
    return {gate, "Bearer " + answer.body.substr(start, answer.body.find('"', start) - start)};
}

}  // namespace vor::bench
