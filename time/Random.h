// Random: the program-wide pseudo-random generator.
//
// Uniform numbers in [0, 1). Randomize seeds it from the clock, except when a fixed
// seed was chosen (--seed N), which makes runs reproducible.
// Does not: give thread-safety; the whole demo runs on one thread.
#pragma once

#include <cstdint>

float Random();                       // uniform in [0, 1), 24 bits of randomness
void SetRandomSeed(uint32_t seed);    // seeds it now
void SetFixedRandomSeed(uint32_t seed);  // seeds it now and makes Randomize keep this seed
void Randomize();                     // seeds from the clock unless a fixed seed was chosen
uint32_t RandomSeed();                // the seed of the last seeding (0 before any)
