// A screen's object on the application server: its connection bound to its method table, the
// one way every screen calls it (fw::callMethod underneath).
#pragma once

#include "framework/DataSet.h"
#include "framework/NetConnection.h"
#include "framework/RemoteCall.h"
#include "wire/MethodTable.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace vor::screens {

class ServerObject {
public:
    // An object not yet bound: every call raises until bind() names its connection and table.
    ServerObject() = default;
    // connection (not owned; it must outlive every call) and the method table of the object
    // it names, which outlives the program (a table's function-local static).
    ServerObject(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods);

    void bind(fw::TNetConnection* connection, const std::vector<wire::MethodSpec>& methods);
    [[nodiscard]] bool bound() const noexcept { return m_connection != nullptr; }
    [[nodiscard]] fw::TNetConnection& connection() const;

    // Opens the connection under the "connecting" busy indicator; failures leave by their
    // exception (ENetError) with the indicator hidden.
    void open() const;

    // Calls method with values in order and returns the result's packet, through
    // CheckResultServ. The table gives each value its kind and passing; a mismatch raises
    // wire::ArgumentMismatch before anything is sent. Transport failures raise ENetError,
    // failed results EServerError; an unbound object raises fw::Exception.
    [[nodiscard]] wire::Packet call(std::string_view method, std::initializer_list<wire::Value> values) const;
    [[nodiscard]] wire::Packet call(std::string_view method, const std::vector<wire::Argument>& args) const;

    // Calls method as call() does and loads the result into records, both under the "fetching"
    // busy indicator, hidden again on success and failure alike; what the load sets off (the
    // record set's after-open and after-scroll handlers) runs inside it. On failure records
    // keeps its rows and the exception passes on.
    void fetchInto(fw::TClientDataSet& records, std::string_view method,
                   std::initializer_list<wire::Value> values) const;

private:
    fw::TNetConnection* m_connection = nullptr;
    const std::vector<wire::MethodSpec>* m_methods = nullptr;
};

}  // namespace vor::screens
