// Time step, timers and frame gate against an injected platform clock.
#include "ValuesFixture.h"

#include <tessark_test_support.h>

#include <values/Kox_FrameGateChannel.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_TimersChannel.h>

#include <gtest/gtest.h>

using tessark::test::FakeClock;

namespace {

// Drives the time step, timers and frame gate channels through a clock that moves only when a test
// tells it to, so each expected value is exact arithmetic on milliseconds. The clock is
// constructed before the channel in each test, so every tick the channel reads, even during
// construction, is the test's.
TEST(TimeStepChannel, StepsInFramesOfFortyMilliseconds) {
    FakeClock clock(5000);
    Kox_TimeStepChannel step;
    EXPECT_EQ(step.GetTimeStep(), 0.0f);  // the first step only starts the clock
    clock.Advance(40);
    EXPECT_FLOAT_EQ(step.GetTimeStep(), 1.0f);
    clock.Advance(100);
    EXPECT_FLOAT_EQ(step.GetTimeStep(), 2.5f);
    clock.Advance(0);
    EXPECT_FLOAT_EQ(step.GetTimeStep(), 0.0f);

    // After a reset the next call only starts the clock again, so the 400 ms that follow give 0
    // and not 10 frames.
    step.ResetTimeStep();
    clock.Advance(400);
    EXPECT_EQ(step.GetTimeStep(), 0.0f);
    clock.Advance(20);
    EXPECT_FLOAT_EQ(step.GetTimeStep(), 0.5f);
}

TEST(TimeStepChannel, SurvivesTheClockWrapping) {
    // The difference has to be taken in unsigned 32-bit arithmetic: 0x10 - 0xFFFFFFF0 is 0x20, so
    // 32 ms or 32 / 40 = 0.8 frames.
    FakeClock clock(0xFFFFFFF0u);
    Kox_TimeStepChannel step;
    step.GetTimeStep();
    EXPECT_EQ(step.GetElapsedCount(), 0u);
    clock.SetTick(0x10);  // 32 ms later, across the wrap
    EXPECT_FLOAT_EQ(step.GetTimeStep(), 0.8f);
    EXPECT_EQ(step.GetElapsedCount(), 32u);
}

TEST(TimeStepChannel, ElapsedCountIsMillisecondsSinceItsLastCall) {
    FakeClock clock;
    Kox_TimeStepChannel step;
    EXPECT_EQ(step.GetElapsedCount(), 0u);
    clock.Advance(7);
    step.GetTimeStep();  // the step has its own clock
    clock.Advance(13);
    EXPECT_EQ(step.GetElapsedCount(), 20u);
    EXPECT_EQ(step.GetElapsedCount(), 0u);
}

TEST(TimersChannel, RunningTimesResetAndSet) {
    FakeClock clock;
    Kox_TimersChannel timers;
    EXPECT_EQ(timers.GetTimer(0), 0.0f);
    clock.Advance(80);
    EXPECT_FLOAT_EQ(timers.GetTimer(0), 2.0f);
    // This timer was not read before, so timers run without a first call to start them.
    EXPECT_FLOAT_EQ(timers.GetTimer(Kox_TimersChannel::timerCount - 1), 2.0f);

    timers.ResetTimer(1);
    clock.Advance(40);
    EXPECT_FLOAT_EQ(timers.GetTimer(0), 3.0f);
    EXPECT_FLOAT_EQ(timers.GetTimer(1), 1.0f);

    timers.SetTimer(2, 10.0f);
    clock.Advance(20);
    EXPECT_FLOAT_EQ(timers.GetTimer(2), 10.5f);
    timers.SetTimer(2, -5.0f);
    EXPECT_EQ(timers.GetTimer(2), 0.0f);

    for (int bad : {-1, Kox_TimersChannel::timerCount}) {
        timers.ResetTimer(bad);
        timers.SetTimer(bad, 1.0f);
        EXPECT_EQ(timers.GetTimer(bad), 0.0f);
    }
}

TEST(FrameGateChannel, OpenAlwaysWithoutRateOtherwiseAtTheRate) {
    FakeClock clock;
    Kox_FrameGateChannel gate;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.GetIfFrameUpdate(), 1);

    gate.SetUpdateRate(10.0f);  // every 100 ms
    EXPECT_EQ(gate.GetIfFrameUpdate(), 1);
    clock.Advance(40);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 0);
    // Now 99 ms after the opening. A refused call must not restart the interval, or the gate would
    // still be shut 1 ms later.
    clock.Advance(59);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 0);
    clock.Advance(1);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 1);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 0);

    gate.SetUpdateRate(1.0e-9f);  // far beyond the clock's range: opens once
    EXPECT_EQ(gate.GetIfFrameUpdate(), 1);
    clock.Advance(0x7FFFFFFF);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 0);

    // A negative rate is stored as 0, which means no rate, so the gate is open again at once.
    gate.SetUpdateRate(-3.0f);
    EXPECT_EQ(gate.GetUpdateRate(), 0.0f);
    EXPECT_EQ(gate.GetIfFrameUpdate(), 1);
}

}  // namespace
