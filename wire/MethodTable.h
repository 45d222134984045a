// The seven methods of the remote data module "VOR00220.rdmPlanilhaOcup": their names and the
// kind and passing of each positional argument. The client builds what it sends from this
// table and the server checks what it receives against it, so both ends read the contract from
// one place. The building and checking below serve every object's table.
#pragma once

#include "Rpc.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vor::wire {

// The server object that every call addresses (its HTTP path without the slash).
inline constexpr std::string_view kObjectName = "VOR00220.rdmPlanilhaOcup";

struct ParamSpec {
    ArgType type = ArgType::String;
    bool byRef = false;
};

// The kinds and passings that the tables are written in.
namespace param {
inline constexpr ParamSpec kStrVal{ArgType::String, false};
inline constexpr ParamSpec kStrRef{ArgType::String, true};
inline constexpr ParamSpec kDateVal{ArgType::DateTime, false};
inline constexpr ParamSpec kDateRef{ArgType::DateTime, true};
inline constexpr ParamSpec kDoubleRef{ArgType::Double, true};
}  // namespace param

// Which argument of a method names the branch whose data the call reads, so that the access
// check holds it against the caller's rights. There is no default: a table entry that does not
// say (at an index, or none for a method that reads no branch's data) does not compile, so no
// method can be served without the check knowing what to check.
class BranchArg {
public:
    // The branch is the argument at index.
    [[nodiscard]] static constexpr BranchArg at(std::size_t index) { return BranchArg(static_cast<int>(index)); }
    // The method reads no branch's data (the server's clock).
    [[nodiscard]] static constexpr BranchArg none() { return BranchArg(-1); }
    [[nodiscard]] constexpr bool present() const noexcept { return m_index >= 0; }
    // The index; only when present().
    [[nodiscard]] constexpr std::size_t index() const noexcept { return static_cast<std::size_t>(m_index); }

private:
    constexpr explicit BranchArg(int index) : m_index(index) {}
    int m_index;
};

struct MethodSpec {
    std::string_view name;
    std::vector<ParamSpec> params;
    BranchArg branch;
};

// The seven methods in a fixed order.
[[nodiscard]] const std::vector<MethodSpec>& methodTable();
// The method called name (case-sensitive), or nullptr.
[[nodiscard]] const MethodSpec* findMethod(std::string_view name) noexcept;
// The same in any object's table.
[[nodiscard]] const MethodSpec* findMethod(const std::vector<MethodSpec>& table, std::string_view name) noexcept;

// ---- building a call from the table ----------------------------------------------------------

// One argument as a caller gives it: a text or a number, nothing more. The method table says
// which kind a number travels as (a double or a date-time) and whether it is passed by
// reference, so that a call lists its values as plainly as the method reads; the constructors
// are implicit for that reason.
class Value {
public:
    Value(std::string text) : m_value(std::move(text)) {}
    Value(const char* text) : m_value(std::string(text)) {}
    Value(double number) : m_value(number) {}
    [[nodiscard]] bool isText() const noexcept { return std::holds_alternative<std::string>(m_value); }
    // The text of a text value; only for one.
    [[nodiscard]] const std::string& text() const { return std::get<std::string>(m_value); }
    // The number of a number value; only for one.
    [[nodiscard]] double number() const { return std::get<double>(m_value); }

private:
    std::variant<std::string, double> m_value;
};

// A call that differs from its method's declaration: a defect of the calling code, raised in
// every build before anything is sent.
class ArgumentMismatch : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The arguments of a call of the method called method in table: values in order, each with the
// kind and the passing that the method declares at its place. Throws ArgumentMismatch when
// table has no such method (the name is case-sensitive), when the count differs, or when a
// text stands where a number is declared or a number where a text is.
[[nodiscard]] std::vector<Argument> argumentsOf(const std::vector<MethodSpec>& table, std::string_view method,
                                                std::span<const Value> values);
// Checks arguments that a caller typed itself (a test replaying what the server must receive)
// against the method in table: count, kind and passing. Throws ArgumentMismatch as above, at
// the first difference.
void checkArguments(const std::vector<MethodSpec>& table, std::string_view method, const std::vector<Argument>& args);

}  // namespace vor::wire
