/*
 * Forwards a screen's remote calls to the framework, using the connection and method table that
 * bind() stored. Each route to the network goes through connection() first, so an unbound object
 * raises instead of dereferencing null. open() and fetchInto() add a busy indicator, while call()
 * runs without one.
 */
#include "ServerObject.h"

#include "framework/Exceptions.h"

namespace vor::screens {

ServerObject::ServerObject(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods) {
    bind(connection, methods);
}

void ServerObject::bind(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods) {
    m_connection = connection;
    // Only the address is kept, so a temporary vector passed here would dangle by the first call.
    m_methods = &methods;
}

fw::TNetConnection& ServerObject::connection() const {
    // A screen that calls before its form description bound it is a defect of that screen.
    if (!m_connection) throw fw::Exception("a tela não tem conexão com o servidor");
    return *m_connection;
}

void ServerObject::open() const {
    fw::TNetConnection& net = connection();
    fw::underBusyIndicator(fw::aviConnecting, [&net] { net.Open(); });
}

wire::Packet ServerObject::call(std::string_view method, std::initializer_list<wire::Value> values) const {
    fw::TNetConnection& net = connection();
    return fw::callMethod(net, *m_methods, method, values);
}

wire::Packet ServerObject::call(std::string_view method, const std::vector<wire::Argument>& args) const {
    fw::TNetConnection& net = connection();
    return fw::callMethod(net, *m_methods, method, args);
}

void ServerObject::fetchInto(fw::TClientDataSet& records, std::string_view method,
                             std::initializer_list<wire::Value> values) const {
    // call() returns before loadPacket() starts, so a throwing call never touches records.
    fw::underBusyIndicator(fw::aviFetching, [&] { records.loadPacket(call(method, values)); });
}

}  // namespace vor::screens
