// SoundOutput: the audio device and whole-file sounds, over SDL2_mixer.
//
// The music layer (runtime/LumoBASS) sits on top of this, as it once sat on a closed
// audio library. Sounds are decoded completely into memory when loaded (MP3 through the
// mixer's decoder); playback runs on the mixer's own thread.
// Does not: stream, loop, or report failures to the user (callers decide).
#pragma once

#include <cstdint>
#include <string>

// Opens the default output at the given rate (stereo, 16-bit). False when there is no
// usable audio device; everything else then quietly does nothing.
bool OpenSoundOutput(int32_t rate);
bool SoundOutputOpen();
void CloseSoundOutput();

struct TSound;  // a decoded sound; owned by this module until CloseSoundOutput

// Decodes the whole file. nullptr when the output is closed or the file cannot be decoded.
TSound* LoadSound(const std::string& fileName);
// Starts one playback at volume 0..1, pan -1 (left) .. 1 (right). Returns the playing
// channel (0 or more) or -1 when nothing started.
int32_t PlaySound(TSound* sound, float volume, float pan);
// The same from seconds into the sound (0 or less: its start; past its end: nothing).
int32_t PlaySoundFrom(TSound* sound, float volume, float pan, double seconds);
// Stops every playing sound.
void StopSounds();
// Holds every playing sound where it is, or lets them go on.
void PauseSounds(bool paused);
// True while any channel is playing (tests).
bool SoundPlaying();
