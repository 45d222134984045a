#include "framework/Calendar.h"
#include "framework/DateEditPlus.h"
#include "framework/Exceptions.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

// CheckValidDate raises, naming the text, for any text that is no date of the calendar or a
// date the system cannot hold (before 30/12/1899); an empty text passes (the screen reports
// an empty field with its own message).
TEST(DateEditPlus, CheckValidDateRaisesForNoDateAndLetsEmptyPass) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"14/03/2003", true},  {"29/02/2024", true},  {"", true},          {"31/02/2024", false},
        {"29/02/2023", false}, {"32/01/2003", false}, {"00/01/2003", false}, {"ab/cd/efgh", false},
        {"14/13/2003", false}, {"   ", false},        {"14/03/2003 10:00", false},
        {"30/12/1899", true},  {"31/12/9999", true},  {"29/12/1899", false}, {"01/01/1800", false},
        {"01/01/0001", false}, {"01/01/10000", false},
    };
    TDateEditPlus edit(nullptr, QStringLiteral("depInicio"));
    for (const auto& c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        if (c.valid) {
            EXPECT_NO_THROW(edit.CheckValidDate()) << c.text;
        } else {
            try {
                edit.CheckValidDate();
                ADD_FAILURE() << "no error for '" << c.text << "'";
            } catch (const EConvertError& e) {
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
            EXPECT_EQ(edit.Date(), 0.0) << c.text;
        }
    }
}

// The edit holds what the user typed, a date that does not exist included, until the screen
// decides; the text colour tells a valid date.
TEST(DateEditPlus, HoldsInvalidTypedTextAsTyped) {
    TDateEditPlus edit(nullptr, QStringLiteral("depFinal"));
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("31/02/2024"));
    EXPECT_EQ(edit.Text(), QStringLiteral("31/02/2024"));
    EXPECT_THROW(edit.CheckValidDate(), EConvertError);
    EXPECT_NE(edit.lineEdit()->palette().color(QPalette::Text), toQColor(clBlue));
    edit.setText(QStringLiteral("29/02/2024"));
    EXPECT_EQ(edit.lineEdit()->palette().color(QPalette::Text), toQColor(clBlue));
}

// setDate writes the short date; with SaveTime false the time of day is dropped, so Date()
// gives the day alone; 0 clears.
TEST(DateEditPlus, SetDateWithoutSaveTimeDropsTheTime) {
    TDateEditPlus edit(nullptr, QStringLiteral("depInicio"));
    edit.setSaveTime(false);
    const TDateTime day = EncodeDate(2024, 3, 10);
    edit.setDate(day + 17.75 / 24);
    EXPECT_EQ(edit.Text(), QStringLiteral("10/03/2024"));
    EXPECT_EQ(edit.Date(), day);
    edit.setDate(0);
    EXPECT_TRUE(edit.Text().isEmpty());
    EXPECT_EQ(edit.Date(), 0.0);
}

}  // namespace
}  // namespace vor::fw

namespace vor::fw {
namespace {

// Picking a day in the popup calendar writes that date into the edit and closes the popup;
// the popup opens on the date the edit holds.
TEST(DateEditPlus, PopupCalendarPicksADate) {
    TDateEditPlus edit(nullptr, QStringLiteral("depInicio"));
    edit.setText(QStringLiteral("14/03/2024"));
    edit.show();
    edit.openCalendar();
    TNCalendar* cal = edit.popupCalendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 3, 14));
    QTest::mouseClick(cal, Qt::LeftButton, {}, cal->dayRect(20).center());
    EXPECT_EQ(edit.Text(), QStringLiteral("20/03/2024"));
    EXPECT_FALSE(cal->window()->isVisible());
}

// The date edit enters and exits as one control: focus moving into it from another control
// runs its enter once, leaving it runs its exit once, with the date edit as sender.
TEST(DateEditPlus, EntersAndExitsAsOneControl) {
    TForm form;
    auto* dep = new TDateEditPlus(&form, QStringLiteral("depFinal"));
    auto* other = new QLineEdit(&form);
    dep->setGeometry(10, 10, 100, 19);
    other->setGeometry(10, 40, 100, 19);
    QStringList log;
    dep->OnEnter.connect([&](QObject* s) { log << QStringLiteral("enter ") + s->objectName(); });
    dep->OnExit.connect([&](QObject* s) { log << QStringLiteral("exit ") + s->objectName(); });
    form.show();
    QApplication::setActiveWindow(&form);
    other->setFocus();
    log.clear();  // the form's first focus may have landed on the date edit
    dep->lineEdit()->setFocus();
    other->setFocus();
    EXPECT_EQ(log, (QStringList{QStringLiteral("enter depFinal"), QStringLiteral("exit depFinal")}));
}

}  // namespace
}  // namespace vor::fw
