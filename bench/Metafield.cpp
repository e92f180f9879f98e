// One frame of the Metafield's CPU work: sampling the 46x46x46 field of eight balls and
// extracting the height map, as the scene runs it, against the straightforward loops
// (each cell sums its balls' terms in ball order). Every run also checks that the two
// agree bit for bit; a difference fails the benchmark.
//   build/bench-Metafield --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cstring>

#include "time/Random.h"
#include "scenes/Metafield.h"

namespace {

TFieldGrid plainGrid, sceneGrid;
THeightMap plainMap, sceneMap;

// The demo's balls after a few seconds of motion, as a frame sees them.
struct TBallSet {
  TMetaBall balls[MetaBallCount];
  TBallSet() {
    SetRandomSeed(1);
    PlaceMetaBalls(balls, MetaBallCount);
    for (int frame = 0; frame < 300; ++frame) MoveMetaBalls(balls, MetaBallCount, 1.0f / 60);
  }
  void Step() { MoveMetaBalls(balls, MetaBallCount, 1.0f / 60); }
};

bool SameBits() {
  return std::memcmp(plainGrid, sceneGrid, sizeof plainGrid) == 0 &&
         std::memcmp(plainMap, sceneMap, sizeof plainMap) == 0;
}

void BM_MetafieldPlainLoops(benchmark::State& state) {
  TBallSet set;
  for (auto _ : state) {
    set.Step();
    SampleFieldPlain(set.balls, MetaBallCount, plainGrid);
    ExtractHeightMap(plainGrid, plainMap);
    benchmark::ClobberMemory();
  }
}

void BM_MetafieldScene(benchmark::State& state) {
  TBallSet set;
  int checked = 0;
  for (auto _ : state) {
    set.Step();
    SampleField(set.balls, MetaBallCount, sceneGrid);
    ExtractHeightMap(sceneGrid, sceneMap);
    benchmark::ClobberMemory();
    if (checked < 20) {  // the first frames against the plain loops, outside the timing
      state.PauseTiming();
      SampleFieldPlain(set.balls, MetaBallCount, plainGrid);
      ExtractHeightMap(plainGrid, plainMap);
      if (!SameBits()) {
        state.SkipWithError("differs from the plain loops");
        state.ResumeTiming();
        break;
      }
      ++checked;
      state.ResumeTiming();
    }
  }
  state.counters["bit_identical_frames"] = checked;
}

}  // namespace

BENCHMARK(BM_MetafieldPlainLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetafieldScene)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
