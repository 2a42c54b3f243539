// The frame timer fed with counter values: rates, the stall rule, the
// 30-frame average and frames that read the same counter value.
#include "platform/frame_timer.h"

#include <gtest/gtest.h>

namespace {

class Timing : public ::testing::Test {
protected:
    void SetUp() override
    {
        timer.setFrequency(1000);
        timer.Reset(5000);
    }
    // Advances the counter by delta counts and ticks.
    void tick(uint64_t delta)
    {
        now += delta;
        timer.Tick(now);
    }
    FrameTimer timer;
    uint64_t now = 5000;
};

TEST_F(Timing, RateAndTimeOfAFrame)
{
    tick(20);
    EXPECT_FLOAT_EQ(timer.frameRate(), 50.0f);
    EXPECT_FLOAT_EQ(timer.frameTime(), 0.02f);
    tick(980);
    EXPECT_DOUBLE_EQ(timer.secondsSinceStart(), 1.0);
}

TEST_F(Timing, AverageAppearsAfterThirtyFrames)
{
    for (int i = 0; i < 29; ++i) tick(10);
    EXPECT_FLOAT_EQ(timer.averageFrameRate(), 0.0f);  // the first 29 frames show 0
    tick(10);
    EXPECT_FLOAT_EQ(timer.averageFrameRate(), 100.0f);
    // The ring keeps the last 30: 15 frames at 50 per second halve the gap.
    for (int i = 0; i < 15; ++i) tick(20);
    EXPECT_FLOAT_EQ(timer.averageFrameRate(), 75.0f);
}

TEST_F(Timing, StallCountsAsZeroWhileTheAverageIsHigh)
{
    for (int i = 0; i < 30; ++i) tick(10);
    tick(300);  // 3.3 frames per second: a dialog or a window drag
    EXPECT_FLOAT_EQ(timer.frameRate(), 0.0f);
    EXPECT_FLOAT_EQ(timer.frameTime(), 0.0f);
    // Without a high average a slow frame is just slow.
    timer.Reset(now);
    tick(300);
    EXPECT_NEAR(timer.frameRate(), 3.333f, 0.001f);
    EXPECT_NEAR(timer.frameTime(), 0.3f, 1e-6f);
}

TEST_F(Timing, UnchangedCounterIsAZeroTimeFrame)
{
    for (int i = 0; i < 30; ++i) tick(10);
    float average = timer.averageFrameRate();
    double seconds = timer.secondsSinceStart();
    for (int i = 0; i < 1000; ++i) tick(0);  // never a box, never a division by zero
    EXPECT_FLOAT_EQ(timer.frameTime(), 0.0f);
    EXPECT_FLOAT_EQ(timer.averageFrameRate(), average);
    EXPECT_DOUBLE_EQ(timer.secondsSinceStart(), seconds);
    // A counter that steps back is no time either, and the next real frame
    // measures from the last good value.
    timer.Tick(now - 5);
    EXPECT_FLOAT_EQ(timer.frameTime(), 0.0f);
    tick(10);
    EXPECT_FLOAT_EQ(timer.frameRate(), 100.0f);
}

TEST_F(Timing, ResetClearsTheRing)
{
    for (int i = 0; i < 30; ++i) tick(10);
    timer.Reset(now);
    EXPECT_FLOAT_EQ(timer.averageFrameRate(), 0.0f);
    EXPECT_DOUBLE_EQ(timer.secondsSinceStart(), 0.0);
}

// The loop sleeps while nothing changes; the sleep belongs to no frame.
TEST_F(Timing, WaitIsCutOutOfTheNextFrame)
{
    for (int i = 0; i < 30; ++i) tick(10);
    const double before = timer.secondsSinceStart();
    now += 5000; // five seconds asleep
    EXPECT_DOUBLE_EQ(timer.secondsSinceStartAt(now), before + 5.0); // deadlines see the time now
    timer.ResumeAfterWait(now);
    tick(2); // the event's frame starts 2 ms after waking
    // One ordinary frame (10 ms) plus the 2 ms since waking, not 5 seconds:
    // and no stall either, so the camera moves as in any other frame.
    EXPECT_NEAR(timer.frameTime(), 0.012f, 1e-6f);
    EXPECT_NEAR(timer.averageFrameRate(), (29 * 100.0f + 1000.0f / 12.0f) / 30.0f, 1e-3f);
    // Timers keep running on the wall clock.
    EXPECT_DOUBLE_EQ(timer.secondsSinceStart(), before + 5.002);
}

TEST_F(Timing, WaitBeforeAnyFrameAndShortWaits)
{
    // Nothing measured yet: the next frame counts from the end of the wait.
    now += 3000;
    timer.ResumeAfterWait(now);
    tick(5);
    EXPECT_NEAR(timer.frameTime(), 0.005f, 1e-6f);
    // A wait shorter than a frame is part of the frame.
    tick(20);
    now += 4;
    timer.ResumeAfterWait(now);
    tick(3);
    EXPECT_NEAR(timer.frameTime(), 0.007f, 1e-6f);
    // A counter that did not move is no wait at all.
    timer.ResumeAfterWait(now);
    tick(10);
    EXPECT_NEAR(timer.frameTime(), 0.010f, 1e-6f);
}

TEST_F(Timing, WaitAfterAStallUsesTheLastOrdinaryFrame)
{
    for (int i = 0; i < 30; ++i) tick(10);
    tick(400); // a stall: counts as 0
    EXPECT_FLOAT_EQ(timer.frameTime(), 0.0f);
    now += 2000;
    timer.ResumeAfterWait(now);
    tick(1);
    EXPECT_NEAR(timer.frameTime(), 0.011f, 1e-6f);
}

}  // namespace
