#include "ScreenFixture.h"
#include "framework/PeriodFields.h"

namespace vor::test {
namespace {

// ---- normalisation ----------------------------------------------------------------------------

// An hour text is rewritten from its characters 1, 2, 4 and 5, each blank read as zero where it
// stands; a position beyond the end yields nothing; the hour must be at most 23, the minute 59.
TEST(HourNormalisation, BlanksBecomeZerosWhereTheyStand) {
    const struct {
        const char* typed;
        const char* text;
        const char* digits;
        bool valid;
    } cases[] = {
        {" 8:30", "08:30", "0830", true},  {"8 :30", "80:30", "8030", false}, {"  :  ", "00:00", "0000", true},
        {"23:59", "23:59", "2359", true},  {"24:00", "24:00", "2400", false}, {"12:60", "12:60", "1260", false},
        {"12: 5", "12:05", "1205", true},  {"", ":", "", false},              {"8", "8:", "8", false},
    };
    for (const auto& c : cases) {
        const fw::HourText hour = fw::readHour(QString::fromLatin1(c.typed));
        EXPECT_EQ(hour.text(), QString::fromLatin1(c.text)) << '"' << c.typed << '"';
        EXPECT_EQ(hour.digits(), QString::fromLatin1(c.digits)) << '"' << c.typed << '"';
        EXPECT_EQ(hour.valid(), c.valid) << '"' << c.typed << '"';
    }
}

// ---- leaving one field ------------------------------------------------------------------------

class FieldExit : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        focus(form->dsgPadrao);
        clearRecords();
    }
};

// Leaving an hour field rewrites it and checks it: an invalid hour shows the field's own
// message and puts the focus back on the field, which keeps its rewritten text.
TEST_F(FieldExit, HourFieldIsRewrittenThenChecked) {
    const struct {
        bool start;
        const char* keys;  // typed from the first position; the mask skips its colon
        const char* text;
        const char* error;  // nullptr: passes
    } cases[] = {
        {true, " 830", "08:30", nullptr},  {true, "8 30", "80:30", "Hora inicial inválida"},
        {true, "    ", "00:00", nullptr},  {true, "2359", "23:59", nullptr},
        {true, "2400", "24:00", "Hora inicial inválida"}, {true, "1260", "12:60", "Hora inicial inválida"},
        {false, " 830", "08:30", nullptr}, {false, "8 30", "80:30", "Hora final inválida."},
        {false, "    ", "00:00", nullptr}, {false, "2400", "24:00", "Hora final inválida."},
        {false, "1260", "12:60", "Hora final inválida."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start ? "start " : "end ") + '"' + c.keys + '"');
        fw::TMaskEdit* field = c.start ? form->medHoraIni : form->medHoraFin;
        // The field is left for another field of the period panel, so only its own check runs.
        QWidget* next = c.start ? static_cast<QWidget*>(form->depFinal) : form->depInicio;
        focus(field);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, QString::fromLatin1(c.keys));
        m_host.errors.clear();
        focus(next);
        EXPECT_EQ(field->Text(), QString::fromLatin1(c.text));
        if (c.error) {
            EXPECT_EQ(m_host.errors, QStringList{QString::fromUtf8(c.error)});
            EXPECT_EQ(focused(), field);
        } else {
            EXPECT_TRUE(m_host.errors.isEmpty());
            EXPECT_TRUE(hasFocusIn(next));
        }
        EXPECT_TRUE(m_host.reports.isEmpty());
        field->setText(QStringLiteral("08:00"));
        focus(field);
    }
    EXPECT_TRUE(server().calls().empty());
}

// Leaving a date field whose text is no date puts the focus back on it with the date edit's
// own message, and leaves the text as typed; an empty date passes here.
TEST_F(FieldExit, InvalidDateKeepsTheFocusAndTheText) {
    for (fw::TDateEditPlus* field : {form->depInicio, form->depFinal}) {
        SCOPED_TRACE(field->objectName().toStdString());
        QWidget* next = field == form->depInicio ? static_cast<QWidget*>(form->medHoraIni) : form->medHoraFin;
        focus(field);
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("31/02/2024"));
        m_host.reports.clear();
        focus(next);
        EXPECT_TRUE(hasFocusIn(field));
        EXPECT_EQ(field->Text(), QStringLiteral("31/02/2024"));
        ASSERT_EQ(m_host.reports.size(), 1);
        EXPECT_TRUE(m_host.reports[0].contains(QStringLiteral("31/02/2024"))) << m_host.reports[0].toStdString();
        EXPECT_TRUE(m_host.errors.isEmpty());

        field->Clear();
        m_host.reports.clear();
        focus(next);
        EXPECT_TRUE(hasFocusIn(next));
        EXPECT_TRUE(m_host.reports.isEmpty());
        field->setText(QStringLiteral("10/03/2024"));
    }
}

// ---- the whole check when the period panel is left ----------------------------------------

struct PeriodCase {
    const char* name;
    const char* from;  // the field the focus leaves the panel from (its own check passes)
    const char* startDate;
    const char* startHour;
    const char* endDate;
    const char* endHour;
    const char* message;     // MensErro text; nullptr when none
    const char* focusOn;     // field with the focus afterwards
    const char* cleared;     // field emptied, or nullptr
    bool reported;           // the date edit's own error reached the host's reporter
    const char* startAfter;  // hour texts afterwards
    const char* endAfter;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class PeriodCheck : public ScreenTest, public ::testing::WithParamInterface<PeriodCase> {
protected:
    QWidget* field(const char* name) const {
        if (!name) return nullptr;
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

// VerificaPeriodo runs its checks in order and stops at the first failure: the dates' own
// validity (the field cleared), presence, their order (reported on the start field), then both
// hours rewritten before either is checked, then the hours of a single day. The list is
// fetched only when every check passes.
TEST_P(PeriodCheck, FirstFailingCheckDecides) {
    const PeriodCase& c = GetParam();
    ASSERT_NE(form, nullptr);
    focus(form->dsgPadrao);
    QWidget* from = field(c.from);
    focus(from);
    form->depInicio->setText(QString::fromLatin1(c.startDate));
    form->medHoraIni->setText(QString::fromLatin1(c.startHour));
    form->depFinal->setText(QString::fromLatin1(c.endDate));
    form->medHoraFin->setText(QString::fromLatin1(c.endHour));
    clearRecords();

    focus(form->dsgPadrao);

    if (c.message) {
        EXPECT_EQ(m_host.errors, QStringList{QString::fromUtf8(c.message)});
    } else {
        EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(m_host.reports.size(), c.reported ? 1 : 0) << m_host.reports.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(hasFocusIn(field(c.focusOn))) << (focused() ? focused()->objectName().toStdString() : "none");
    if (c.cleared) {
        EXPECT_TRUE(static_cast<fw::TDateEditPlus*>(field(c.cleared))->Text().isEmpty());
    }
    EXPECT_EQ(form->medHoraIni->Text(), QString::fromLatin1(c.startAfter));
    EXPECT_EQ(form->medHoraFin->Text(), QString::fromLatin1(c.endAfter));
    const bool passes = !c.message && !c.reported;
    EXPECT_EQ(server().calls("GetAtividade").size(), passes ? 1u : 0u);
    EXPECT_EQ(m_host.busyDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FailureTable, PeriodCheck,
    ::testing::Values(
        PeriodCase{"startDateInvalid", "medHoraIni", "32/01/2024", "08:00", "10/03/2024", "18:00", nullptr, "medHoraIni",
                   "depInicio", true, "08:00", "18:00"},
        PeriodCase{"endDateInvalid", "medHoraIni", "10/03/2024", "08:00", "10/13/2024", "18:00", nullptr, "medHoraIni",
                   "depFinal", true, "08:00", "18:00"},
        PeriodCase{"startDateEmpty", "medHoraIni", "", "08:00", "10/03/2024", "18:00", "Data inicial deve ser informada.",
                   "depInicio", nullptr, false, "08:00", "18:00"},
        PeriodCase{"endDateEmpty", "medHoraIni", "10/03/2024", "08:00", "", "18:00", "Data final deve ser informada.",
                   "depFinal", nullptr, false, "08:00", "18:00"},
        // Dates come before hours: invalid hours are not even rewritten.
        PeriodCase{"startAfterEnd", "depFinal", "11/03/2024", "25:00", "10/03/2024", "25:00",
                   "Data final deve ser maior que a data inicial.", "depInicio", nullptr, false, "25:00", "25:00"},
        PeriodCase{"startHourInvalid", "depInicio", "10/03/2024", "25:00", "12/03/2024", " 9: 5", "Hora inicial inválida",
                   "medHoraIni", nullptr, false, "25:00", "09:05"},
        PeriodCase{"endHourInvalid", "depInicio", "10/03/2024", " 8:  ", "12/03/2024", "12:60", "Hora final inválida.",
                   "medHoraFin", nullptr, false, "08:00", "12:60"},
        PeriodCase{"sameDayEndBeforeStart", "depInicio", "10/03/2024", "09:00", "10/03/2024", "08:30",
                   "Em um mesmo dia,a hora final não deve ser menor que a hora inicial.", "medHoraFin", nullptr, false,
                   "09:00", "08:30"},
        PeriodCase{"sameDaySameHour", "depInicio", "10/03/2024", "08:00", "10/03/2024", "08:00", nullptr, "dsgPadrao",
                   nullptr, false, "08:00", "08:00"},
        PeriodCase{"dayBeforeLaterHour", "depInicio", "09/03/2024", "18:00", "10/03/2024", "08:00", nullptr, "dsgPadrao",
                   nullptr, false, "18:00", "08:00"},
        PeriodCase{"blankHoursAreMidnight", "depInicio", "09/03/2024", "  :  ", "10/03/2024", "  :  ", nullptr,
                   "dsgPadrao", nullptr, false, "00:00", "00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vor::test
