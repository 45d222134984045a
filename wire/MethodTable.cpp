/*
 * Holds the occupancy object's method table and the lookup, building and checking that work on any
 * object's table. argumentsOf gives plain values their declared types, while checkArguments
 * compares arguments that are already typed. Both find the method first, then compare the count,
 * then go through the positions, and throw ArgumentMismatch at the first difference.
 */
#include "MethodTable.h"

namespace vor::wire {

using namespace param;

const std::vector<MethodSpec>& methodTable() {
    // Built on the first call and kept until the program ends, so pointers into it from findMethod
    // stay valid.
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}, BranchArg::none()},
        {"GetResp", {kStrVal}, BranchArg::at(0)},
        {"GetAtividade", {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kStrRef, kDateRef, kDateRef}, BranchArg::at(0)},
        {"GetDiasAtividade", {kStrVal, kStrVal, kDoubleRef, kDoubleRef}, BranchArg::at(0)},
        {"GetAtiviGeral", {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kStrRef}, BranchArg::at(0)},
        {"GetRespFiltroVor", {kStrVal, kStrRef, kStrRef, kStrRef}, BranchArg::at(0)},
        {"GetRespFiltroKal", {kStrVal, kStrRef, kStrRef, kStrRef}, BranchArg::at(0)},
    };
    return table;
}

const MethodSpec* findMethod(std::string_view name) noexcept { return findMethod(methodTable(), name); }

// The result points into table, so the caller must keep that vector alive and unchanged while
// using it.
const MethodSpec* findMethod(const std::vector<MethodSpec>& table, std::string_view name) noexcept {
    for (const MethodSpec& m : table)
        if (m.name == name) return &m;
    return nullptr;
}

// ---- building a call from the table ----------------------------------------------------------

namespace {

[[noreturn]] void mismatch(const MethodSpec& method, const std::string& what) {
    throw ArgumentMismatch(std::string(method.name) + ": " + what);
}

// Has to run before the loops over the arguments, which index method.params without a bounds check
// of their own.
void checkCount(const MethodSpec& method, std::size_t given) {
    if (given != method.params.size())
        mismatch(method, "takes " + std::to_string(method.params.size()) + " arguments, not " + std::to_string(given));
}

std::string passing(ArgType type, bool byRef) {
    return std::string(argTypeName(type)) + (byRef ? " by reference" : " by value");
}

// Turns findMethod's null into an exception, so the callers can use the reference without a test.
const MethodSpec& declaredMethod(const std::vector<MethodSpec>& table, std::string_view name) {
    const MethodSpec* method = findMethod(table, name);
    if (!method) throw ArgumentMismatch("no method " + std::string(name) + " in the method table");
    return *method;
}

}  // namespace

std::vector<Argument> argumentsOf(const std::vector<MethodSpec>& table, std::string_view name,
                                  std::span<const Value> values) {
    const MethodSpec& method = declaredMethod(table, name);
    checkCount(method, values.size());
    std::vector<Argument> args;
    args.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ParamSpec& declared = method.params[i];
        const Value& value = values[i];
        // A Value knows only text or number, so a number passes for a double and a date-time
        // alike; only text against number can be told apart here.
        if (value.isText() != (declared.type == ArgType::String))
            mismatch(method, "argument " + std::to_string(i + 1) + " is declared " + std::string(argTypeName(declared.type)) +
                                 ", not " + (value.isText() ? "a text" : "a number"));
        Argument arg;
        // Type and passing come from the declaration, not the caller: 45000.5 given where kDateRef
        // is declared becomes a date-time by reference.
        arg.type = declared.type;
        arg.byRef = declared.byRef;
        if (value.isText())
            arg.text = value.text();
        else
            arg.number = value.number();
        args.push_back(std::move(arg));
    }
    return args;
}

void checkArguments(const std::vector<MethodSpec>& table, std::string_view name, const std::vector<Argument>& args) {
    const MethodSpec& method = declaredMethod(table, name);
    checkCount(method, args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const ParamSpec& declared = method.params[i];
        // Stricter than argumentsOf: the caller has named the type itself, so a double where a
        // date-time is declared is refused, as is the wrong passing. Messages count arguments from
        // 1.
        if (args[i].type != declared.type || args[i].byRef != declared.byRef)
            mismatch(method, "argument " + std::to_string(i + 1) + " is declared " +
                                 passing(declared.type, declared.byRef) + ", not " + passing(args[i].type, args[i].byRef));
    }
}

}  // namespace vor::wire
