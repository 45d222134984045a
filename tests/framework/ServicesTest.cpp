#include "common/QtMain.h"
#include "common/RecordingHost.h"
#include "framework/DataSet.h"
#include "framework/Database.h"
#include "framework/DateTime.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "framework/Services.h"

#include <gtest/gtest.h>

using namespace vor;
using namespace vor::fw;

namespace {

struct AjustaCase {
    const char* text;
    int width;
    const char* expected;
};

class AjustaTest : public ::testing::TestWithParam<AjustaCase> {};

// Ajusta gives exactly the width asked: blanks added on the right, extra cut on the right.
TEST_P(AjustaTest, BringsTextToExactlyTheWidth) {
    const auto& c = GetParam();
    const QString out = Ajusta(QString::fromUtf8(c.text), c.width);
    EXPECT_EQ(out, QString::fromUtf8(c.expected));
    EXPECT_EQ(out.size(), std::max(c.width, 0));
}

INSTANTIATE_TEST_SUITE_P(Widths, AjustaTest,
                         ::testing::Values(AjustaCase{"000123", 12, "000123      "}, AjustaCase{"", 12, "            "},
                                           AjustaCase{"ABCDEFGHIJKLMN", 12, "ABCDEFGHIJKL"},
                                           AjustaCase{"123456789012", 12, "123456789012"}, AjustaCase{"8:30", 5, "8:30 "},
                                           AjustaCase{"08:00", 5, "08:00"}, AjustaCase{"Ção", 5, "Ção  "},
                                           AjustaCase{"abc", 0, ""}, AjustaCase{"abc", -3, ""}));

// EmptyString is true only for a text without characters; blanks are characters.
TEST(EmptyStringTest, OnlyTheTextWithoutCharactersIsEmpty) {
    const std::vector<std::pair<QString, bool>> cases = {
        {QString(), true}, {QStringLiteral(""), true}, {QStringLiteral(" "), false},
        {QStringLiteral("0000"), false}, {QStringLiteral("T"), false}};
    for (const auto& [text, empty] : cases) EXPECT_EQ(EmptyString(text), empty) << '"' << text.toStdString() << '"';
}

struct TextFormCase {
    int y, mo, d, h, mi, s;
    const char* dateText;
    const char* dateTimeText;
};

class DateTextTest : public ::testing::TestWithParam<TextFormCase> {};

// Date-times are written as the 10-character short date, plus one blank and hh:mm:ss except
// at exactly midnight, and read back to the same value.
TEST_P(DateTextTest, WritesTheShortFormsAndReadsThemBack) {
    const auto& c = GetParam();
    const TDateTime value = toDateTime(QDateTime(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s)));
    EXPECT_EQ(DateToStr(value), QString::fromLatin1(c.dateText));
    EXPECT_EQ(DateTimeToStr(value), QString::fromLatin1(c.dateTimeText));
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(value)), value);
}

INSTANTIATE_TEST_SUITE_P(Forms, DateTextTest,
                         ::testing::Values(TextFormCase{2024, 3, 10, 0, 0, 0, "10/03/2024", "10/03/2024"},
                                           TextFormCase{2024, 3, 10, 9, 45, 0, "10/03/2024", "10/03/2024 09:45:00"},
                                           TextFormCase{2024, 12, 31, 23, 59, 59, "31/12/2024", "31/12/2024 23:59:59"},
                                           TextFormCase{2024, 2, 29, 0, 0, 1, "29/02/2024", "29/02/2024 00:00:01"},
                                           TextFormCase{2003, 3, 14, 8, 0, 0, "14/03/2003", "14/03/2003 08:00:00"}));

// The epoch and well-known values of the system's date-time.
TEST(DateTimeValueTest, CountsDaysFromTheLastDayOf1899) {
    EXPECT_DOUBLE_EQ(toDateTime(QDate(1899, 12, 31)), 1.0);
    EXPECT_DOUBLE_EQ(toDateTime(QDate(2024, 3, 10)), 45361.0);
    EXPECT_DOUBLE_EQ(toDateTime(QDateTime(QDate(2024, 3, 10), QTime(8, 0))), 45361.0 + 8.0 / 24.0);
    EXPECT_DOUBLE_EQ(DateOf(45361.99999), 45361.0);
}

// Text that is no date, or a date before the epoch that the system cannot hold, raises
// EConvertError instead of giving some other day.
TEST(DateTimeValueTest, RejectsTextThatIsNoDate) {
    for (const char* bad : {"31/02/2024", "00/01/2024", "10/13/2024", "abc", "", "10/03/2024 24:00", "10-03-2024",
                            "29/12/1899", "01/01/1800 08:00"})
        EXPECT_THROW((void)StrToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

// The whole range the system holds converts both ways, its first and last days included.
TEST(DateTimeValueTest, HoldsTheEpochAndTheLastDayOf9999) {
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("30/12/1899 08:00")), 8.0 / 24.0);
    EXPECT_EQ(DateToStr(0), QStringLiteral("30/12/1899"));
    EXPECT_EQ(DateTimeToStr(0.5), QStringLiteral("30/12/1899 12:00:00"));
    EXPECT_EQ(DateToStr(StrToDate(QStringLiteral("31/12/9999"))), QStringLiteral("31/12/9999"));
    EXPECT_TRUE(DateToStr(-1).isEmpty());
}

// Month and weekday names are Portuguese, with their accents.
TEST(NamesTest, GivesPortugueseMonthAndWeekdayNames) {
    EXPECT_EQ(NomeMes(toDateTime(QDate(2024, 3, 1))), QStringLiteral("Março"));
    EXPECT_EQ(NomeMes(toDateTime(QDate(2024, 2, 10))), QStringLiteral("Fevereiro"));
    EXPECT_EQ(NomeDia(toDateTime(QDate(2024, 3, 12))), QStringLiteral("Terça"));
    EXPECT_EQ(NomeDia(toDateTime(QDate(2024, 3, 10))), QStringLiteral("Domingo"));
    EXPECT_EQ(NomeDia(toDateTime(QDate(2024, 3, 16))), QStringLiteral("Sábado"));
}

// MensErro shows its text first and then raises the silent abort.
TEST(MensErroTest, ShowsTheTextThenRaisesASilentAbort) {
    test::RecordingHost host;
    EXPECT_THROW(MensErro(QStringLiteral("Data inicial deve ser informada."), true), EAbort);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors[0], QStringLiteral("Data inicial deve ser informada."));
    EXPECT_NO_THROW(MensErro(QStringLiteral("aviso"), false));
    EXPECT_EQ(host.errors.size(), 2);
}

// The guard hands an escaping exception's text to the host's reporter and stays silent for an
// abort, whose text was already shown.
TEST(GuardTest, ReportsEscapingExceptionsButNotAborts) {
    test::RecordingHost host;
    struct Case {
        std::function<void()> body;
        bool completes;
        QStringList reports;
    };
    const std::vector<Case> cases = {
        {[] {}, true, {}},
        {[] { throw EAbort(); }, false, {}},
        {[] { MensErro(QStringLiteral("Hora final inválida."), true); }, false, {}},
        {[] { throw ENetError("o servidor de aplicação 127.0.0.1:1 não respondeu a tempo"); }, false,
         {QStringLiteral("o servidor de aplicação 127.0.0.1:1 não respondeu a tempo")}},
        {[] { throw std::runtime_error("qualquer falha"); }, false, {QStringLiteral("qualquer falha")}},
        {[] { throw 42; }, false, {QStringLiteral("Erro desconhecido.")}},
    };
    for (const Case& c : cases) {
        host.reports.clear();
        EXPECT_EQ(runGuarded(c.body), c.completes);
        EXPECT_EQ(host.reports, c.reports);
    }
}

// ---- record sets ----

wire::Packet respPacket(std::initializer_list<std::pair<const char*, const char*>> rows) {
    wire::Packet p({{"IDRESP", wire::FieldKind::String, 1},
                    {"CDOPERADOR", wire::FieldKind::String, 12},
                    {"NMOPERADOR", wire::FieldKind::String, 40}});
    for (const auto& [code, name] : rows) {
        p.appendText("S");
        p.appendText(code);
        p.appendText(name);
        p.endRow();
    }
    return p;
}

void declareResp(TClientDataSet& cds) {
    cds.addField({QStringLiteral("IDRESP"), FieldType::String, 1, true, true});
    cds.addField({QStringLiteral("CDOPERADOR"), FieldType::String, 12});
    cds.addField({QStringLiteral("NMOPERADOR"), FieldType::String, 40});
}

// A packet that lacks a declared field, or brings one of another kind, is refused and the
// record set keeps its previous content and current record.
TEST(ClientDataSetTest, RefusesAPacketWithoutTheDeclaredFieldsAndKeepsItsContent) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsResp"));
    declareResp(cds);
    cds.loadPacket(respPacket({{"001", "Ana"}, {"002", "Bruno"}}));
    cds.Next();
    ASSERT_EQ(cds.RecNo(), 1);

    wire::Packet missing({{"IDRESP", wire::FieldKind::String, 1}, {"CDOPERADOR", wire::FieldKind::String, 12}});
    wire::Packet otherKind({{"IDRESP", wire::FieldKind::String, 1},
                            {"CDOPERADOR", wire::FieldKind::String, 12},
                            {"NMOPERADOR", wire::FieldKind::DateTime, 0}});
    for (wire::Packet* bad : {&missing, &otherKind}) {
        EXPECT_THROW(cds.loadPacket(*bad), EDatabaseError);
        EXPECT_TRUE(cds.Active());
        EXPECT_EQ(cds.RecordCount(), 2);
        EXPECT_EQ(cds.RecNo(), 1);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("NMOPERADOR")).AsString(), QStringLiteral("Bruno"));
    }
}

// A load replaces the whole content, opens on the first record, runs after-open and, only
// when there is a record, after-scroll; extra columns are carried along.
TEST(ClientDataSetTest, LoadRunsAfterOpenAndAfterScrollOnlyWithRecords) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsResp"));
    declareResp(cds);
    std::vector<std::string> log;
    cds.AfterOpen.connect([&](TDataSet& d) { log.push_back("open" + std::to_string(d.RecordCount())); });
    cds.AfterScroll.connect([&](TDataSet& d) {
        log.push_back("scroll:" + d.FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString());
    });
    cds.loadPacket(respPacket({{"007", "Carla"}, {"001", "Ana"}}));
    cds.loadPacket(respPacket({}));
    EXPECT_EQ(log, (std::vector<std::string>{"open2", "scroll:007", "open0"}));
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    // An open set without records reads as empty text.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CDOPERADOR")).AsString(), QString());
}

// A failure in a handler that the load runs comes out of the load, with the content replaced.
TEST(ClientDataSetTest, HandlerFailureComesOutOfTheLoadAfterTheContentIsReplaced) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsResp"));
    declareResp(cds);
    cds.loadPacket(respPacket({{"001", "Ana"}}));
    cds.AfterScroll.connect([](TDataSet&) { throw ENetError("queda"); });
    EXPECT_THROW(cds.loadPacket(respPacket({{"002", "Bruno"}})), ENetError);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CDOPERADOR")).AsString(), QStringLiteral("002"));
}

// Ordering by a field keeps the current record and runs no after-scroll.
TEST(ClientDataSetTest, IndexFieldNamesOrdersAndStaysOnTheRecord) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsResp"));
    declareResp(cds);
    cds.loadPacket(respPacket({{"003", "Ana"}, {"001", "Carla"}, {"002", "Bruno"}}));
    int scrolls = 0;
    cds.AfterScroll.connect([&](TDataSet&) { ++scrolls; });
    cds.setIndexFieldNames(QStringLiteral("CDOPERADOR"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CDOPERADOR")).AsString(), QStringLiteral("003"));
    EXPECT_EQ(cds.RecNo(), 2);
    cds.First();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NMOPERADOR")).AsString(), QStringLiteral("Carla"));
    EXPECT_EQ(scrolls, 1);
    EXPECT_THROW(cds.setIndexFieldNames(QStringLiteral("NAOEXISTE")), EDatabaseError);
}

// Date-time fields read as their value and display in the host's text form.
TEST(ClientDataSetTest, DateTimeFieldsDisplayInTheShortForm) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsHoraServidor"));
    cds.addField({QStringLiteral("SYSDATE"), FieldType::DateTime});
    wire::Packet p({{"SYSDATE", wire::FieldKind::DateTime, 0}});
    p.appendNumber(45361.0 + 17.75 / 24.0);
    p.endRow();
    cds.loadPacket(std::move(p));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("SYSDATE")).DisplayText(), QStringLiteral("10/03/2024 17:45:00"));
    EXPECT_DOUBLE_EQ(DateOf(cds.FieldByName(QStringLiteral("SYSDATE")).AsDateTime()), 45361.0);
}

// A result that the server marked failed or an error answer never comes back as data.
TEST(CheckResultServTest, RaisesForFailedResultsAndErrors) {
    wire::Packet p({{"X", wire::FieldKind::String, 1}});
    EXPECT_EQ(CheckResultServ(wire::OkResult{p}, true, 0).columnCount(), 1u);
    try {
        (void)CheckResultServ(wire::FailedResult{"banco de dados indisponível"}, true, 0);
        FAIL();
    } catch (const EServerError& e) {
        EXPECT_STREQ(e.what(), "banco de dados indisponível");
    }
    EXPECT_THROW((void)CheckResultServ(wire::RpcError{-32601, "Method not found"}, true, 0), EServerError);
}

// The server's own words for a failure it names are never what the user reads: not for a kind
// this desktop does not know yet (a newer server's), nor for a call it refused as malformed.
TEST(CheckResultServTest, ServerWordsForNamedFailuresAreNotShown) {
    const struct {
        const char* what;
        wire::Response result;
        const char* serverWords;
    } cases[] = {
        {"a kind of a newer server", wire::FailedResult{"quota of the branch exceeded", "quota"}, "quota"},
        {"a method the server lacks", wire::RpcError{-32601, "no method GetResp2 on VOR00220.rdmPlanilhaOcup"}, "no method"},
        {"arguments the server refuses", wire::RpcError{-32602, "argument 7 of GetAtividade must be of type datetime"},
         "argument 7"},
        {"a refusal naming its kind", wire::RpcError{-32000, "database unavailable", "unavailable"}, "database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)CheckResultServ(c.result, true, 0);
            ADD_FAILURE() << "no failure raised";
        } catch (const EServerError& e) {
            const std::string shown = e.what();
            EXPECT_EQ(shown.find(c.serverWords), std::string::npos) << shown;
            EXPECT_NE(shown.find("servidor de aplicação"), std::string::npos) << shown;
        }
    }
}

// A database URL in a message or log line never shows its password.
TEST(RedactUrlTest, HidesPasswordsAndKeepsTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://vor:s3cr3t@127.0.0.1:5432/vor", "postgresql://vor:***@127.0.0.1:5432/vor"},
        {"postgres://vor:p@ss:w0rd@db/vor", "postgres://vor:***@db/vor"},
        {"postgresql://127.0.0.1/vor?user=vor&password=x&sslmode=require",
         "postgresql://127.0.0.1/vor?user=vor&password=***&sslmode=require"},
        {"postgresql://vor@127.0.0.1/vor", "postgresql://vor@127.0.0.1/vor"},
        {"sqlite:/tmp/vor00220.db", "sqlite:/tmp/vor00220.db"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(redactUrl(url), shown) << url;
}

}  // namespace

VOR_QT_TEST_MAIN()
