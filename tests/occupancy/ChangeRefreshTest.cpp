// The screen keeps up with changes made elsewhere: the host's change feed, on a real server,
// reaches the screen through the notice of changed activities, and the screen fetches again
// only when the user is done with what they were doing, keeping the activity they were on.
#include "ScreenFixture.h"

#include "framework/ChangeFeed.h"
#include "wire/ChangeEvent.h"

#include <QElapsedTimer>

namespace vor::test {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, int ms = 10'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

class ChangeRefresh : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_FALSE(form->cdsAtividade->IsEmpty());
        fw::ChangeFeedOptions quick;
        quick.firstRetry = 50ms;
        quick.maxRetry = 200ms;
        m_feed = std::make_unique<fw::ChangeFeed>(nullptr, quick);
        fw::forwardToScreens(*m_feed);
        m_feed->start(QStringLiteral("127.0.0.1"), server().port(), testSessionToken());
        ASSERT_TRUE(waitFor([&] { return m_feed->live(); }));
    }
    void TearDown() override {
        m_feed.reset();
        ScreenTest::TearDown();
    }
    // A change of the current operator's activities inside the shown period, announced by the
    // server as a save on any instance would.
    void changeElsewhere() {
        const std::string op = form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString();
        const double start = form->depInicio->Date() + 0.5;
        server().feed()->publish(wire::activityChanged("0001", op, "1", "1", start, start + 0.1, start, start + 0.1));
    }
    std::size_t fetches() { return server().calls("GetAtividade").size(); }

    std::unique_ptr<fw::ChangeFeed> m_feed;
};

// Rule: while the user types in a field the refresh waits; leaving the field with Tab lets it
// run once, with the period as typed, the focus where Tab put it, and the day list still on the
// activity the user had moved to.
TEST_F(ChangeRefresh, FieldBeingEditedDelaysTheRefreshUntilLeft) {
    focus(form->dsgAtividade);
    QTest::keyClick(form->dsgAtividade, Qt::Key_Down);
    const int row = form->cdsAtividade->RecNo();
    ASSERT_EQ(row, 1);
    const QString task = form->cdsAtividade->FieldByName(QStringLiteral("NRTAREFA")).AsString();
    const QString activity = form->cdsAtividade->FieldByName(QStringLiteral("NRPLATIVTARE")).AsString();

    focus(form->medHoraIni);
    QTest::keyClick(form->medHoraIni, Qt::Key_Home);
    QTest::keyClicks(form->medHoraIni, "09");
    clearRecords();
    changeElsewhere();
    ASSERT_TRUE(waitFor([&] { return form->changeRefresh().pending(); }));
    QTest::qWait(300);
    EXPECT_EQ(fetches(), 0u);

    // To the end date: still inside the period panel, whose own exit would fetch anyway.
    QTest::keyClick(form->medHoraIni, Qt::Key_Tab);
    QWidget* afterTab = focused();
    ASSERT_TRUE(hasFocusIn(form->depFinal));
    ASSERT_TRUE(waitFor([&] { return fetches() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(focused(), afterTab);
    const auto call = server().calls("GetAtividade").front();
    EXPECT_DOUBLE_EQ(arg(call, 6).number, form->depInicio->Date() + 9.0 / 24);
    EXPECT_EQ(form->cdsAtividade->FieldByName(QStringLiteral("NRTAREFA")).AsString(), task);
    EXPECT_EQ(form->cdsAtividade->FieldByName(QStringLiteral("NRPLATIVTARE")).AsString(), activity);
}

// Rule: a change of another operator, or outside the period, fetches nothing.
TEST_F(ChangeRefresh, ChangeThatDoesNotTouchTheScreenFetchesNothing) {
    clearRecords();
    const double start = form->depInicio->Date();
    server().feed()->publish(wire::activityChanged("0001", "NOBODY", "1", "1", start, start + 1, start, start + 1));
    server().feed()->publish(wire::activityChanged("0002", form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString(),
                                                   "1", "1", start, start + 1, start, start + 1));
    // The next change that does touch it shows that the two before were heard and let pass.
    changeElsewhere();
    ASSERT_TRUE(waitFor([&] { return fetches() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(fetches(), 1u);
}

// Rule: a feed that dropped (the server went away and came back) is resumed by itself, and the
// screen then fetches again once, since it may have missed changes.
TEST_F(ChangeRefresh, DroppedFeedIsResumedAndFollowedByOneRefresh) {
    focus(form->dsgAtividade);
    clearRecords();
    server().stop();
    server().start();
    ASSERT_TRUE(waitFor([&] { return m_feed->connects() == 2 && m_feed->live(); }));
    ASSERT_TRUE(waitFor([&] { return fetches() == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(fetches(), 1u);
}

}  // namespace
}  // namespace vor::test
