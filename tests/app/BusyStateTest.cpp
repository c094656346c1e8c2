#include "app/BusyState.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using Work = BusyState::Work;
} // namespace

TEST(BusyState, ACloseWaitsForTheEndOfTheOutermostWork)
{
    int closes = 0;
    BusyState busy([&] { ++closes; });
    EXPECT_TRUE(busy.closeNowOrWhenIdle());
    {
        const BusyState::Scope startingUp(busy, Work::StartingUp);
        {
            // Events handled meanwhile start other work, and the user closes.
            const BusyState::Scope maintaining(busy, Work::Maintaining);
            EXPECT_EQ(busy.work(), Work::Maintaining);
            EXPECT_FALSE(busy.closeNowOrWhenIdle());
            EXPECT_FALSE(busy.closeNowOrWhenIdle()); // asked twice, closed once
        }
        EXPECT_EQ(busy.work(), Work::StartingUp);
        EXPECT_EQ(closes, 0);
    }
    EXPECT_FALSE(busy.isBusy());
    EXPECT_EQ(closes, 1);
    // The request was used up: the next work ends without closing.
    {
        const BusyState::Scope comparing(busy, Work::Comparing);
    }
    EXPECT_EQ(closes, 1);
}

TEST(BusyState, WorkEndedByAnErrorStillClosesAndIsIdle)
{
    int closes = 0;
    BusyState busy([&] { ++closes; });
    EXPECT_THROW(
        {
            const BusyState::Scope comparing(busy, Work::Comparing);
            EXPECT_FALSE(busy.closeNowOrWhenIdle());
            throw std::runtime_error("run failed");
        },
        std::runtime_error);
    EXPECT_FALSE(busy.isBusy());
    EXPECT_EQ(closes, 1);
}
