// SoundOutput: the audio device and whole-file sounds, over SDL2_mixer.
//
// The music layer (runtime/LumoBASS) sits on top of this, as it once sat on a closed
// audio library. A loaded sound is an open file that the mixer's decoder streams while it
// plays (MP3 among others), on the mixer's own thread; one sound plays at a time.
// Does not: loop, or report failures to the user beyond one stderr line (callers decide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens the default output at the given rate (stereo, 16-bit). False when there is no
// usable audio device; everything else then quietly does nothing.
bool OpenSoundOutput(int32_t rate);
// The output devices the audio driver names (SDL_AUDIODRIVER chooses the driver).
std::vector<std::string> SoundOutputDevices();
// The device OpenSoundOutput opens: one of SoundOutputDevices(), or "" for the default.
void SetSoundOutputDevice(const std::string& name);
bool SoundOutputOpen();
void CloseSoundOutput();

struct TSound;  // a decoded sound; owned by this module until CloseSoundOutput

// Opens the file for playing. nullptr when the output is closed or the file is not a
// readable regular file the mixer can decode.
TSound* LoadSound(const std::string& fileName);
// Starts one playback at volume 0..1, pan -1 (left) .. 1 (right), ending any other. Returns
// 0 (the channel) or -1 when nothing started.
int32_t PlaySound(TSound* sound, float volume, float pan);
// The same from seconds into the sound (0 or less: its start). -1 when the sound cannot be
// positioned there.
int32_t PlaySoundFrom(TSound* sound, float volume, float pan, double seconds);
// Stops the playing sound.
void StopSounds();
// Holds the playing sound where it is, or lets it go on.
void PauseSounds(bool paused);
// True while any channel is playing (tests).
bool SoundPlaying();
