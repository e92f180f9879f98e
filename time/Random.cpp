/*
 * A PCG32 generator over one file-wide state. Seeding runs two steps that mix in the seed, each
 * draw advances the state by a linear congruential step and permutes the old state into 32 output
 * bits, and Random keeps the top 24 of those.
 */
#include "time/Random.h"

#include <chrono>

namespace {
struct TRandomState {
  uint64_t pcg = 0x853c49e6748fea9bULL;  // PCG32 state
  bool fixedSeed = false;                // --seed given: Randomize keeps the seed
  uint32_t seed = 0;                     // of the last seeding
};
TRandomState generator;

uint32_t NextBits() {
  const uint64_t old = generator.pcg;
  generator.pcg = old * 6364136223846793005ULL + 1442695040888963407ULL;
  const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = uint32_t(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}
}  // namespace

// 24 bits scaled by 2^-24 are exact in float and stay below 1.0.
float Random() { return float(NextBits() >> 8) * (1.0f / 16777216.0f); }

void SetRandomSeed(uint32_t seed) {
  generator.seed = seed;
  generator.pcg = 0;
  NextBits();
  generator.pcg += 0x853c49e6748fea9bULL + seed;
  NextBits();
}

void SetFixedRandomSeed(uint32_t seed) {
  generator.fixedSeed = true;
  SetRandomSeed(seed);
}

void Randomize() {
  // Once a fixed seed is set, Randomize never reseeds, so runs repeat.
  if (generator.fixedSeed) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // Folds the 64-bit clock count into 32 bits by xoring its two halves.
  SetRandomSeed(uint32_t(now) ^ uint32_t(uint64_t(now) >> 32));
}

uint32_t RandomSeed() { return generator.seed; }
