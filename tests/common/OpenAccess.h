// An access check that lets every request through, for tests of the network side that are
// about routes, limits and concurrency rather than about who calls (tests/auth covers that).
#pragma once

#include "appserver/Access.h"

#include <memory>

namespace vor::testing {

class OpenAccess final : public appserver::Access {
public:
    std::optional<appserver::HttpReply> screen(const appserver::RequestHead&) override { return std::nullopt; }
    appserver::CallerPtr recall(const appserver::RequestHead&) override { return m_anyone; }
    std::variant<appserver::CallerPtr, appserver::HttpReply> identify(const appserver::RequestHead&) override {
        return m_anyone;
    }
    std::optional<std::string> refuseCall(const appserver::Caller&, const wire::MethodSpec*, const wire::Request&) override {
        return std::nullopt;
    }
    appserver::HttpReply signIn(const appserver::RequestHead&, std::string_view) override { return {404, "{}", {}}; }

private:
    appserver::CallerPtr m_anyone = std::make_shared<const appserver::Caller>();
};

inline std::shared_ptr<appserver::Access> openAccess() { return std::make_shared<OpenAccess>(); }

}  // namespace vor::testing
