// Timer: TETimer, the frame clock of the demo.
//
// Readings are 32-bit floats of seconds measured from the timer's own creation (not from
// system start), so their fineness does not decay with uptime. The timer reads its counter
// through a TTimerClock, so tests and fixed-step modes can drive time.
// Does not: sleep, limit the frame rate, or run on more than one thread.
#pragma once

#include <cstdint>

// A source of time. The default reads the monotonic clock.
class TTimerClock {
 public:
  virtual ~TTimerClock() = default;
  // Counts per second of PerformanceCounter; 0 when there is no such counter.
  virtual uint64_t PerformanceFrequency() = 0;
  virtual uint64_t PerformanceCounter() = 0;
  // Milliseconds, 32 bits, wraps (the fallback when there is no performance counter).
  virtual uint32_t TickCount() = 0;
};

// CLOCK_MONOTONIC, counted in nanoseconds. Shared, never freed.
TTimerClock& SystemClock();

// Time that moves only when told: frames exactly 1/stepsPerSecond apart, whatever the
// drawing costs (screenshots, video capture).
class TFixedStepClock : public TTimerClock {
 public:
  explicit TFixedStepClock(uint64_t stepsPerSecond) : stepsPerSecond_(stepsPerSecond) {}
  void Step() { ++steps_; }
  void Rewind() { steps_ = 0; }  // back to its first step
  void MoveTo(uint64_t steps) { steps_ = steps; }
  uint64_t Steps() const { return steps_; }
  uint64_t PerformanceFrequency() override { return stepsPerSecond_; }
  uint64_t PerformanceCounter() override { return steps_; }
  uint32_t TickCount() override { return uint32_t(steps_ * 1000 / stepsPerSecond_); }

 private:
  uint64_t stepsPerSecond_;
  uint64_t steps_ = 0;
};

class TETimer {
 public:
  // Chooses the counter: the performance counter when the clock has one, else the tick
  // count. The clock must outlive the timer.
  explicit TETimer(TTimerClock& clock = SystemClock());

  float Resolution = 0;         // seconds per counter tick
  bool UsePerfCounter = false;  // false: the millisecond tick count is read
  float StartTime = 0;          // reading taken by Start
  float LastTime = 0;           // reading taken by the previous Update (or Start)
  float FrameTime = 0;          // seconds between the last two Update calls
  int32_t FrameCount = 0;       // Update calls since the last once-a-second count
  float FpsTime = 0;            // reading at the last once-a-second count
  int32_t Fps = 0;              // Update calls in the last completed counting period

  // One reading: seconds since this timer was created, rounded to a 32-bit float.
  float GetTime();
  void Start();
  // Seconds since Start; also updates FrameTime, FrameCount, Fps, FpsTime and LastTime,
  // each from its own reading of the clock.
  float Update();

 private:
  TTimerClock* clock_;
  uint64_t originCount_ = 0;  // performance counter at creation
  uint32_t originTick_ = 0;   // tick count at creation
};
