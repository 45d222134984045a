/*
 * Makes remote calls against the single table from wire::methodTable(). Both overloads settle the
 * arguments against it before send() reaches the network and passes the response through
 * fw::CheckResultServ.
 */
#include "RemoteCall.h"

namespace vor::server {

namespace {
wire::Packet send(fw::TNetConnection& net, std::string_view method, const std::vector<wire::Argument>& args) {
    wire::Response result = net.Call(QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())), args);
    return fw::CheckResultServ(std::move(result), true, 0);
}
}  // namespace

wire::Packet callMethod(fw::TNetConnection& net, std::string_view method, std::initializer_list<wire::Value> values) {
    return send(net, method, wire::argumentsOf(wire::methodTable(), method, values));
}

wire::Packet callMethod(fw::TNetConnection& net, std::string_view method, const std::vector<wire::Argument>& args) {
    // The caller has already built these arguments, so they are checked here rather than
    // converted.
    wire::checkArguments(wire::methodTable(), method, args);
    return send(net, method, args);
}

}  // namespace vor::server
