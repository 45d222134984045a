#include "framework/MaskEdit.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

// Text put into the hour edit from code keeps every blank where it stands; what is no digit
// becomes a blank; the colon stays at its place; the text is always five characters.
TEST(MaskEdit, SetTextKeepsBlanksWhereTheyStand) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" 8:30", " 8:30"}, {"8 :30", "8 :30"}, {"  :  ", "  :  "}, {"08:00", "08:00"}, {"", "  :  "},
        {"12:3", "12:3 "},  {"ab:cd", "  :  "}, {"8:30", "8 :30"},  {"12:345", "12:34"}, {"1234", "12:34"},
    };
    TMaskEdit edit(nullptr, QStringLiteral("medHoraIni"));
    for (const auto& c : cases) {
        edit.setText(QString::fromLatin1(c.in));
        EXPECT_EQ(edit.Text(), QString::fromLatin1(c.out)) << "in: '" << c.in << "'";
    }
}

// Typing overwrites the position under the cursor and steps over the colon; only digits and
// the blank are taken, anything else is refused; Backspace blanks a position without shifting
// the others; typing over a selection blanks it first.
// Script: '<' Backspace, '*' select all, any other character typed as is.
TEST(MaskEdit, TypingOverwritesPositionsAndRefusesLetters) {
    const struct {
        const char* start;
        int cursor;
        const char* script;
        const char* out;
    } cases[] = {
        {"  :  ", 0, "0830", "08:30"},   {"  :  ", 0, " 830", " 8:30"},  {"  :  ", 0, "8 30", "8 :30"},
        {"  :  ", 0, "8x3y", "83:  "},   {"  :  ", 0, "a:b-", "  :  "},  {"12:34", 0, "9", "92:34"},
        {"00:00", 0, "99999", "99:99"},  {"12:34", 5, "<<", "12:  "},    {"12:34", 5, "<<<", "1 :  "},
        {"12:34", 0, "*7", "7 :  "},     {"12:34", 3, "5", "12:54"},     {"12:34", 2, "5", "12:54"},
    };
    for (const auto& c : cases) {
        TMaskEdit edit(nullptr, QStringLiteral("medHoraFin"));
        edit.setText(QString::fromLatin1(c.start));
        edit.setCursorPosition(c.cursor);
        for (const char* k = c.script; *k; ++k) {
            if (*k == '<')
                QTest::keyClick(&edit, Qt::Key_Backspace);
            else if (*k == '*')
                edit.selectAll();
            else
                QTest::keyClicks(&edit, QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(edit.Text(), QString::fromLatin1(c.out)) << "start '" << c.start << "' script '" << c.script << "'";
    }
}

}  // namespace
}  // namespace vor::fw
