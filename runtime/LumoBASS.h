// LumoBASS: the music, as the demo asks for it: open the output, load a whole file as a
// sample, start it once. Then it plays on its own; the picture follows the timer, not the
// audio position.
//
// Samples live in a table of 128 slots filled from 0; a failed load returns -1 and the next
// load reuses its slot. Volume 0..100, pan -100 (left) .. 100 (right).
// Does not: free anything; nothing is reported to the user.
#pragma once

#include <cstdint>
#include <string>

struct TSound;

constexpr int32_t MaxSamples = 128;

extern TSound* Samples[MaxSamples];  // slot -> loaded sample (nullptr after a failed load)
extern int32_t SampleCount;          // samples loaded; the slot the next load fills

// Opens the default output at 44100 Hz. False without a usable audio device: the demo
// then runs silent. The window argument is not needed here; kept for the call's shape.
bool InitSound(void* window);
// Decodes the whole file; its slot number, or -1 when it cannot be loaded or the table is full.
int32_t LoadSample(const std::string& fileName);
// Starts one non-looping playback; the channel, or -1 when nothing started (also for a
// slot that holds no sample, such as the -1 of a failed load).
int32_t PlaySample(int32_t sample, int32_t volume, int32_t pan);
// The same from seconds into the sample (the live modes that start or jump elsewhere).
int32_t PlaySampleFrom(int32_t sample, int32_t volume, int32_t pan, double seconds);
void StopSamples();                // every playing sample
void PauseSamples(bool paused);    // holds every playing sample, or lets it go on
