/*
 * Both overloads settle the arguments against the method table first, one deriving typed arguments
 * from bare values and the other checking arguments already typed, then share send, which makes
 * the call and turns its response into a packet or an exception.
 */
#include "RemoteCall.h"

namespace vor::fw {

namespace {
wire::Packet send(TNetConnection& net, std::string_view method, const std::vector<wire::Argument>& args) {
    // A string_view need not end in a null character, so its length goes along with the pointer.
    wire::Response result = net.Call(QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())), args);
    return CheckResultServ(std::move(result), true, 0);
}
}  // namespace

wire::Packet callMethod(TNetConnection& net, const std::vector<wire::MethodSpec>& table, std::string_view method,
                        std::initializer_list<wire::Value> values) {
    return send(net, method, wire::argumentsOf(table, method, values));
}

wire::Packet callMethod(TNetConnection& net, const std::vector<wire::MethodSpec>& table, std::string_view method,
                        const std::vector<wire::Argument>& args) {
    wire::checkArguments(table, method, args);
    return send(net, method, args);
}

}  // namespace vor::fw
