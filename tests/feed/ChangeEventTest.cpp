// The event text that the desktops and the other instances read.
#include "wire/ChangeEvent.h"

#include <gtest/gtest.h>

#include <string>

using vor::wire::ChangeEvent;
using vor::wire::decodeChangeEvent;
using vor::wire::encodeChangeEvent;

namespace {

ChangeEvent activity() {
    ChangeEvent e;
    e.branch = "0001";
    e.operatorCode = "000123";
    e.task = "4711";
    e.activity = "2";
    e.start = 45361.333333333336;
    e.end = 45361.75;
    return e;
}

}  // namespace

// The data of an activity event is exactly the documented object, fields in its order, dates as
// the 8-byte real that reads back to the same bits.
TEST(ChangeEventTest, ActivityEventIsTheDocumentedObject) {
    EXPECT_EQ(encodeChangeEvent(activity()),
              R"({"kind":"activity","branch":"0001","operator":"000123","task":"4711","activity":"2",)"
              R"("start":45361.333333333336,"end":45361.75})");
    const auto back = decodeChangeEvent(encodeChangeEvent(activity()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, activity());
}

// An import names only its branch.
TEST(ChangeEventTest, ImportEventNamesOnlyItsBranch) {
    ChangeEvent e;
    e.kind = ChangeEvent::Kind::Import;
    e.branch = "0002";
    EXPECT_EQ(encodeChangeEvent(e), R"({"kind":"import","branch":"0002"})");
    EXPECT_EQ(decodeChangeEvent(R"({"branch":"0002","kind":"import"})"), e);
}

// Text that is no event reads as nothing, never as a half event.
TEST(ChangeEventTest, TextThatIsNoEventReadsAsNothing) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"({"kind":"activity"})",
        R"({"kind":"other","branch":"0001"})",
        R"({"kind":"import","branch":""})",
        R"({"kind":"import","branch":1})",
        R"({"kind":"activity","branch":"0001","operator":"X","task":"1","activity":"1","start":2})",
        R"({"kind":"activity","branch":"0001","operator":"X","task":"1","activity":"1","start":"2","end":3})",
        R"({"kind":"activity","branch":"0001","operator":"X","task":"1","activity":"1","start":5,"end":3})",
        std::string(R"({"kind":"import","branch":")") + std::string(5000, 'a') + "\"}",
    };
    for (const std::string& text : cases) EXPECT_FALSE(decodeChangeEvent(text)) << text;
}

// The period is the union of the old and the new spans, and codes travel without the padding a
// client adds to them.
TEST(ChangeEventTest, PeriodIsTheUnionOfOldAndNew) {
    const ChangeEvent moved = vor::wire::activityChanged("0001", "000123      ", "4711", "2", 45361.5, 45361.75, 45362.25, 45362.5);
    EXPECT_EQ(moved.operatorCode, "000123");
    EXPECT_DOUBLE_EQ(moved.start, 45361.5);
    EXPECT_DOUBLE_EQ(moved.end, 45362.5);
    const ChangeEvent earlier = vor::wire::activityChanged("0001", "7", "1", "1", 45361.5, 45361.75, 45360.25, 45360.5);
    EXPECT_DOUBLE_EQ(earlier.start, 45360.25);
    EXPECT_DOUBLE_EQ(earlier.end, 45361.75);
}

// A date that is not finite cannot be sent.
TEST(ChangeEventTest, NonFiniteDateIsRefused) {
    ChangeEvent e = activity();
    e.end = std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)encodeChangeEvent(e), std::invalid_argument);
}
