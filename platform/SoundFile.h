// SoundFile: a sound file decoded to plain samples, exactly as the music output plays it.
//
// Decoding goes through the same mixer loader as LoadSound, so a capture's soundtrack holds
// the samples the live demo hears. It needs no audio device: when none is open, the mixer is
// opened on SDL's dummy driver for the decode and closed again.
// Does not: play, resample beyond what the mixer does, or report to the user (one stderr line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved signed 16-bit samples, host byte order.
struct TDecodedSound {
  int32_t Rate = 0;      // samples per second per channel
  int32_t Channels = 0;  // 2: left, right
  std::vector<int16_t> Samples;
  int64_t Frames() const { return Channels > 0 ? int64_t(Samples.size()) / Channels : 0; }
};

// Decodes the whole file to 16-bit stereo at the given rate. False (sound left empty) when
// the file cannot be read or decoded, or an open output plays another format.
bool DecodeSoundFile(const std::string& fileName, int32_t rate, TDecodedSound& sound);
