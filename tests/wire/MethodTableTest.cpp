// Calls are built from the method tables: the caller gives plain values, the table gives each
// its kind and passing, and a call that does not fit its method raises. These run in the
// default build, where assertions are compiled out, so the check cannot be one.
#include "wire/FreeHoursMethods.h"
#include "wire/MethodTable.h"
#include "wire/PrintingMethods.h"

#include <gtest/gtest.h>

namespace vor::wire {
namespace {

struct PlainCase {
    const char* what;
    const std::vector<MethodSpec>& table;
    const char* method;
    std::vector<Value> values;
};

// A call whose plain values differ from the method in count or in kind raises before any
// argument is built, and the message names the method.
TEST(MethodTable, PlainValuesThatDoNotFitTheMethodRaise) {
    const PlainCase cases[] = {
        {"no branch", methodTable(), "GetResp", {}},
        {"a value too many", methodTable(), "GetResp", {"0001", "0002"}},
        {"a value for a method without arguments", methodTable(), "GetHoraServidor", {"0001"}},
        {"a number for the branch", methodTable(), "GetResp", {1.0}},
        {"a text for the period start", methodTable(), "GetAtividade",
         {"0001", "000123      ", "P", "A", "I", "C", "10/03/2024 08:00", 45361.75}},
        {"a text for the week's start date", methodTable(), "GetDiasAtividade", {"0001", "000123", "10/03/2024", 45368.0}},
        {"the period left out", printing::methodTable(), "GetAtividadeImpressao",
         {"0001", "000123", "P", "A", "I", "C", 45361.0}},
        {"a text for the least minutes", freehours::methodTable(), "GetHorasLivres",
         {"0001", "T", "T", "T", "T", 45361.0, 45368.0, 8.0 / 24, 18.0 / 24, "23456", "30"}},
        {"a method of another object", methodTable(), "GetHorasLivres", {"0001"}},
        {"no such method", methodTable(), "GetNada", {}},
    };
    for (const PlainCase& c : cases) {
        try {
            (void)argumentsOf(c.table, c.method, c.values);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ArgumentMismatch& e) {
            EXPECT_NE(std::string(e.what()).find(c.method), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// Arguments that a caller typed itself must carry the kind and passing the method declares:
// GetDiasAtividade's dates are doubles and GetAtividade's date-times, though both travel as
// the same 8-byte real.
TEST(MethodTable, TypedArgumentsOfAnotherKindOrPassingRaise) {
    const struct {
        const char* what;
        const char* method;
        std::vector<Argument> args;
    } cases[] = {
        {"date-times where doubles are declared", "GetDiasAtividade",
         {Argument::string("0001"), Argument::string("000123"), Argument::dateTime(45361, true),
          Argument::dateTime(45368, true)}},
        {"doubles where date-times are declared", "GetAtividade",
         {Argument::string("0001"), Argument::string("000123      ", true), Argument::string("P", true),
          Argument::string("A", true), Argument::string("I", true), Argument::string("C", true),
          Argument::real(45361.5, true), Argument::real(45368.75, true)}},
        {"the branch by reference", "GetResp", {Argument::string("0001", true)}},
        {"a selection by value", "GetRespFiltroVor",
         {Argument::string("0001"), Argument::string("T"), Argument::string("T", true), Argument::string("T", true)}},
        {"a selection left out", "GetRespFiltroKal",
         {Argument::string("0001"), Argument::string("T", true), Argument::string("T", true)}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(checkArguments(methodTable(), c.method, c.args), ArgumentMismatch) << c.what;
}

}  // namespace
}  // namespace vor::wire
