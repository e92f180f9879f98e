#include <gtest/gtest.h>

#include "time/Timer.h"

namespace {
// A clock that stands still unless told to move; optionally moves a fixed amount on every
// read, to show which reading each step of Update takes.
class TFakeClock : public TTimerClock {
 public:
  uint64_t frequency = 1000000;  // microseconds
  uint64_t counter = 0;
  uint64_t advancePerRead = 0;
  uint32_t tick = 0;
  uint64_t PerformanceFrequency() override { return frequency; }
  uint64_t PerformanceCounter() override {
    const uint64_t value = counter;
    counter += advancePerRead;
    return value;
  }
  uint32_t TickCount() override { return tick; }
  void AdvanceSeconds(double seconds) { counter += uint64_t(seconds * double(frequency)); }
};
}  // namespace

TEST(Timer, FirstUpdateMeasuresFromStart) {
  TFakeClock clock;
  clock.counter = 5000000;
  TETimer timer(clock);
  EXPECT_TRUE(timer.UsePerfCounter);
  EXPECT_FLOAT_EQ(timer.Resolution, 1e-6f);
  clock.AdvanceSeconds(2.0);
  timer.Start();
  clock.AdvanceSeconds(0.25);
  EXPECT_FLOAT_EQ(timer.Update(), 0.25f);
  EXPECT_FLOAT_EQ(timer.FrameTime, 0.25f);
  EXPECT_EQ(timer.FrameCount, 1);
}

TEST(Timer, EqualReadingsGiveZeroFrameTime) {
  TFakeClock clock;
  TETimer timer(clock);
  timer.Start();
  clock.AdvanceSeconds(0.5);
  timer.Update();
  const float second = timer.Update();
  EXPECT_FLOAT_EQ(second, 0.5f);
  EXPECT_EQ(timer.FrameTime, 0.0f);
}

TEST(Timer, UpdateTakesEachValueFromItsOwnReading) {
  TFakeClock clock;
  TETimer timer(clock);
  timer.Start();
  clock.counter = 100;
  clock.advancePerRead = 10;
  // Reads at 100, 110, 120, 130 us: result from the first, FrameTime from the second,
  // LastTime from the third.
  EXPECT_FLOAT_EQ(timer.Update(), 100e-6f);
  EXPECT_FLOAT_EQ(timer.FrameTime, 110e-6f);
  EXPECT_FLOAT_EQ(timer.LastTime, 120e-6f);
  EXPECT_EQ(clock.counter, 140u);  // four reads while no counting period closed
}

TEST(Timer, FpsCountsThePeriodThatJustClosed) {
  TFakeClock clock;
  TETimer timer(clock);
  timer.Start();
  for (int frame = 0; frame < 100; ++frame) {  // exactly 1.0 s: not yet "more than one second"
    clock.AdvanceSeconds(0.01);
    timer.Update();
  }
  EXPECT_EQ(timer.Fps, 0);
  EXPECT_EQ(timer.FrameCount, 100);
  clock.AdvanceSeconds(0.01);
  timer.Update();
  EXPECT_EQ(timer.Fps, 101);
  EXPECT_EQ(timer.FrameCount, 0);
  EXPECT_FLOAT_EQ(timer.FpsTime, 1.01f);
}

TEST(Timer, ReadingsStayFineAfterLongUptime) {
  TFakeClock clock;
  clock.frequency = 1000000000;                // nanoseconds
  clock.counter = uint64_t(2) * 86400 * clock.frequency;  // two days since system start
  TETimer timer(clock);
  timer.Start();
  clock.AdvanceSeconds(0.001);
  EXPECT_NEAR(timer.Update(), 0.001f, 1e-7f);
  EXPECT_NEAR(timer.FrameTime, 0.001f, 1e-7f);
}

TEST(Timer, TickCountFallbackSurvivesWrap) {
  TFakeClock clock;
  clock.frequency = 0;
  clock.tick = 0xFFFFFF00u;  // 256 ms before the 32-bit tick count wraps
  TETimer timer(clock);
  EXPECT_FALSE(timer.UsePerfCounter);
  EXPECT_FLOAT_EQ(timer.Resolution, 0.001f);
  timer.Start();
  clock.tick += 0x200;  // 512 ms later, past the wrap
  EXPECT_FLOAT_EQ(timer.Update(), 0.512f);
  EXPECT_FLOAT_EQ(timer.Update(), 0.512f);
  EXPECT_EQ(timer.FrameTime, 0.0f);  // two updates within one tick
}

TEST(Timer, FixedStepClockSpacesFramesExactly) {
  TFixedStepClock clock(60);
  TETimer timer(clock);
  timer.Start();
  float result = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    clock.Step();
    result = timer.Update();
    ASSERT_NEAR(timer.FrameTime, 1.0f / 60.0f, 1e-6f) << "frame " << frame;
  }
  EXPECT_NEAR(result, 10.0f, 1e-5f);
}

TEST(Timer, SystemClockMovesForward) {
  TETimer timer;
  EXPECT_TRUE(timer.UsePerfCounter);
  timer.Start();
  const float first = timer.Update();
  float later = first;
  for (int i = 0; i < 1000000 && later == first; ++i) later = timer.Update();
  EXPECT_GT(later, first);
  EXPECT_LT(later, 1.0f);
}
