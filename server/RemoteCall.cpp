#include "RemoteCall.h"

#include <cassert>

namespace vor::server {

namespace {
[[maybe_unused]] bool matchesTable(std::string_view method, const std::vector<wire::Argument>& args) {
    const wire::MethodSpec* declared = wire::findMethod(method);
    if (!declared || declared->params.size() != args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].type != declared->params[i].type || args[i].byRef != declared->params[i].byRef) return false;
    return true;
}
}  // namespace

wire::Packet callMethod(fw::TNetConnection& net, std::string_view method, const std::vector<wire::Argument>& args) {
    assert(matchesTable(method, args) && "arguments differ from the method table");
    wire::Response result = net.Call(QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())), args);
    return fw::CheckResultServ(std::move(result), true, 0);
}

}  // namespace vor::server
