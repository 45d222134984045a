#include "framework/BusyIndicator.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

// Shows and hides nest: the overlay is up while shows outnumber hides, goes with the hide
// that matches the outermost show, and a hide with nothing showing changes nothing (so it
// cannot swallow a later show).
TEST(BusyIndicator, ShowsAndHidesNestAndAnExtraHideIsHarmless) {
    const struct {
        char op;  // 's' show, 'h' hide
        int depth;
        bool showing;
    } steps[] = {{'s', 1, true}, {'s', 2, true}, {'h', 1, true}, {'h', 0, false}, {'h', 0, false},
                 {'h', 0, false}, {'s', 1, true}, {'h', 0, false}};
    QWidget window;
    window.resize(400, 300);
    window.show();
    BusyIndicator busy(&window);
    ASSERT_NE(busy.overlay(), nullptr);
    int n = 0;
    for (const auto& s : steps) {
        if (s.op == 's')
            busy.show(1);
        else
            busy.hide();
        EXPECT_EQ(busy.depth(), s.depth) << "step " << n;
        EXPECT_EQ(busy.isShowing(), s.showing) << "step " << n;
        EXPECT_EQ(busy.overlay()->isVisible(), s.showing) << "step " << n;
        if (s.showing) {
            EXPECT_EQ(busy.overlay()->geometry(), window.rect()) << "step " << n;
        }
        ++n;
    }
}

}  // namespace
}  // namespace vor::fw
