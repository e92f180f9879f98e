// SoundFile: a sound file decoded to plain samples.
//
// Two ways: the whole file at once through the mixer's own loader (what a whole-file sound
// holds; for short sounds and for checking), and an MP3 a piece at a time (the capture's
// soundtrack), so memory does not grow with the music's length. For an MP3 at the output's
// rate both give the same samples, those the live demo hears. Neither needs an audio device.
// Does not: play, resample beyond what the decoders do, or report to the user (one stderr line).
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

struct TSoundStream;  // an open MP3 decoder

// Opens an MP3 for decoding to 16-bit stereo at rate; nullptr (after one stderr line) when
// it is not a readable regular file or not MP3.
TSoundStream* OpenSoundStream(const std::string& fileName, int32_t rate);
void CloseSoundStream(TSoundStream* stream);
// Length in frames (one sample per channel).
int64_t SoundStreamFrames(TSoundStream* stream);
// Decodes up to count frames into samples (2 * count values); the frames decoded, 0 at the
// end, -1 on a decoding error.
int64_t ReadSoundStream(TSoundStream* stream, int16_t* samples, int64_t count);
// The next read starts at frame. False when the decoder cannot get there.
bool SeekSoundStream(TSoundStream* stream, int64_t frame);
