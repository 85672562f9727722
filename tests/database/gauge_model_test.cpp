/*
 * Checks the gauge's arithmetic without a window: its bounds, clamped position and whole
 * percentage. The setters' results matter as much as the values, since they say whether the gauge
 * has to be repainted.
 */
#include "database/gauge_model.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace {

using database::GaugeModel;

TEST(GaugeModel, StartsAtZeroOfHundred) {
    const GaugeModel gauge;
    EXPECT_EQ(gauge.minValue(), 0);
    EXPECT_EQ(gauge.maxValue(), 100);
    EXPECT_EQ(gauge.progress(), 0);
    EXPECT_EQ(gauge.percent(), 0);
}

TEST(GaugeModel, RefusesAMaximumBelowTheMinimumAndKeepsItsState) {
    GaugeModel gauge;
    gauge.setProgress(40);
    EXPECT_THROW(gauge.setMaxValue(-1), database::Error);
    EXPECT_EQ(gauge.maxValue(), 100);
    EXPECT_EQ(gauge.progress(), 40);
}

TEST(GaugeModel, ANewMaximumLowersTheProgressAndTheSameOneDoesNothing) {
    GaugeModel gauge;
    gauge.setProgress(80);
    EXPECT_FALSE(gauge.setMaxValue(100));
    // The position 80 is cut to the new maximum 2, which makes it 100 percent.
    EXPECT_TRUE(gauge.setMaxValue(2));
    EXPECT_EQ(gauge.progress(), 2);
    EXPECT_EQ(gauge.percent(), 100);
    EXPECT_TRUE(gauge.setMaxValue(0));
    EXPECT_EQ(gauge.progress(), 0);
    EXPECT_EQ(gauge.percent(), 0);  // equal bounds
}

TEST(GaugeModel, ProgressIsClampedAndRepaintsOnlyWhenThePercentageChanges) {
    GaugeModel gauge;
    gauge.setMaxValue(300);
    EXPECT_FALSE(gauge.setProgress(1));  // 0.33% is still 0%
    EXPECT_FALSE(gauge.setProgress(2));
    // 3 of 300 is exactly 1 percent, the first step that changes the displayed number.
    EXPECT_TRUE(gauge.setProgress(3));
    EXPECT_EQ(gauge.percent(), 1);
    EXPECT_TRUE(gauge.setProgress(1000));
    EXPECT_EQ(gauge.progress(), 300);
    // Clamped to 0, which takes the percentage from 100 to 0.
    EXPECT_TRUE(gauge.setProgress(-5));
    EXPECT_EQ(gauge.progress(), 0);
}

TEST(GaugeModel, PercentOfLargeCountsDoesNotOverflow) {
    GaugeModel gauge;
    gauge.setMaxValue(2'000'000'000);
    // Times 100 this exceeds a 32-bit int; the result is rounded down, so 99 and not 100.
    gauge.setProgress(1'999'999'999);
    EXPECT_EQ(gauge.percent(), 99);
}

}  // namespace
