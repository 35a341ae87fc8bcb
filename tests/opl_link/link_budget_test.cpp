#include "opl_link/link_budget.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkBudget, TenBitsAByteAtTheBaudRate) {
    const LinkBudget opl3(115200, LinkProtocol::Opl3);
    EXPECT_DOUBLE_EQ(opl3.secondsFor(3840), 1.0);
    const LinkBudget opl2(115200, LinkProtocol::Opl2);
    EXPECT_DOUBLE_EQ(opl2.secondsFor(5760), 1.0);
}

TEST(LinkBudget, ATickThatOverrunsMakesTheNextLateUntilTheWireIsFree) {
    LinkBudget link(115200, LinkProtocol::Opl3);  // 3840 writes a second
    const double tick = 1.0 / 52;                 // 73.8 writes fit
    bool behind = true;
    EXPECT_DOUBLE_EQ(link.send(0 * tick, 70, behind), 0.0);
    EXPECT_FALSE(behind);
    EXPECT_DOUBLE_EQ(link.send(1 * tick, 150, behind), tick);
    EXPECT_FALSE(behind);
    // Tick 1's 150 writes take 39 ms: tick 2 waits for them, and so does tick 3.
    const double freed = tick + 150.0 / 3840;
    EXPECT_DOUBLE_EQ(link.send(2 * tick, 10, behind), freed);
    EXPECT_TRUE(behind);
    EXPECT_DOUBLE_EQ(link.send(2 * tick + 0.0001, 10, behind), freed + 10.0 / 3840);
    EXPECT_TRUE(behind);
    // By tick 4 the wire has caught up.
    EXPECT_DOUBLE_EQ(link.send(4 * tick, 10, behind), 4 * tick);
    EXPECT_FALSE(behind);
}

}  // namespace
