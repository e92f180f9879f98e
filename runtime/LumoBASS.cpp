/*
 * Maps the demo's sample calls onto the sound output: samples fill the Samples table in load
 * order, and playback turns the integer volume and pan into fractions by dividing by 100.
 */
#include "runtime/LumoBASS.h"

#include "platform/SoundOutput.h"

TSound* Samples[MaxSamples] = {};
int32_t SampleCount = 0;

bool InitSound(void*) { return OpenSoundOutput(44100); }

int32_t LoadSample(const std::string& fileName) {
  if (SampleCount >= MaxSamples) return -1;
  TSound* sound = LoadSound(fileName);
  // The slot is written even on failure; SampleCount stays, so the next load overwrites it.
  Samples[SampleCount] = sound;
  if (!sound) return -1;
  return SampleCount++;
}

int32_t PlaySample(int32_t sample, int32_t volume, int32_t pan) {
  if (sample < 0 || sample >= MaxSamples || !Samples[sample]) return -1;
  return PlaySound(Samples[sample], float(volume) / 100.0f, float(pan) / 100.0f);
}

int32_t PlaySampleFrom(int32_t sample, int32_t volume, int32_t pan, double seconds) {
  if (sample < 0 || sample >= MaxSamples || !Samples[sample]) return -1;
  return PlaySoundFrom(Samples[sample], float(volume) / 100.0f, float(pan) / 100.0f, seconds);
}

void StopSamples() { StopSounds(); }
void PauseSamples(bool paused) { PauseSounds(paused); }
