/*
 * Supplies the default monotonic clock and the TETimer that reads it. The constructor picks the
 * performance counter or the tick count once and records its origin. GetTime scales the ticks
 * since that origin by Resolution. Start and Update turn these readings into elapsed time, frame
 * time and a once-a-second frame count.
 */
#include "time/Timer.h"

#include <time.h>

namespace {
class TMonotonicClock : public TTimerClock {
 public:
  uint64_t PerformanceFrequency() override { return 1000000000u; }
  uint64_t PerformanceCounter() override {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
  }
  // Milliseconds cut to 32 bits wrap every 2^32 ms, about 49.7 days.
  uint32_t TickCount() override { return uint32_t(PerformanceCounter() / 1000000u); }
};
}  // namespace

TTimerClock& SystemClock() {
  static TMonotonicClock clock;
  return clock;
}

TETimer::TETimer(TTimerClock& clock) : clock_(&clock) {
  const uint64_t frequency = clock_->PerformanceFrequency();
  UsePerfCounter = frequency != 0;
  Resolution = UsePerfCounter ? float(1.0 / double(frequency)) : 0.001f;
  if (UsePerfCounter)
    originCount_ = clock_->PerformanceCounter();
  else
    originTick_ = clock_->TickCount();
}

float TETimer::GetTime() {
  // Counting from creation keeps readings fine however long the machine has been up;
  // the unsigned difference also survives one wrap of the 32-bit tick count.
  const uint64_t elapsed = UsePerfCounter ? clock_->PerformanceCounter() - originCount_
                                          : uint64_t(uint32_t(clock_->TickCount() - originTick_));
  return float(double(int64_t(elapsed)) * double(Resolution));
}

void TETimer::Start() {
  StartTime = GetTime();
  LastTime = StartTime;
  FrameCount = 0;
  FpsTime = GetTime();
}

float TETimer::Update() {
  const float result = GetTime() - StartTime;
  FrameTime = GetTime() - LastTime;
  LastTime = GetTime();
  ++FrameCount;
  // For example, 61 Updates spread over 1.01 s set Fps to 61 and open a new counting period.
  if (GetTime() - FpsTime > 1.0f) {
    Fps = FrameCount;
    FrameCount = 0;
    FpsTime = GetTime();
  }
  return result;
}
