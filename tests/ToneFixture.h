// Small audio fixtures made on the spot with the formats' own writers: a sine tone as WAV,
// and the same encoded as MP3 (as the demo's music is); and the WAV files the demo writes,
// read back with the WAV reader.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Wav.h"
#include "tests/TestSupport.h"
#include "tools/datagen/Mp3Writer.h"

// Sample i of a 440 Hz tone at half scale (16-bit units) at 44100 Hz.
inline double ToneAt(size_t i) { return 16000 * std::sin(2 * M_PI * 440 * double(i) / 44100); }

// 16-bit stereo PCM, the tone on both channels.
inline void WriteToneWav(const std::string& path, double seconds) {
  TDecodedSound sound;
  sound.Rate = 44100;
  sound.Channels = 2;
  for (size_t i = 0; i < size_t(seconds * 44100); ++i) {
    const auto sample = int16_t(ToneAt(i));
    sound.Samples.insert(sound.Samples.end(), {sample, sample});
  }
  WriteBytes(path, EncodeWav(sound));
}

// The same tone at 128 kbit/s, as the generator encodes the music.
inline bool WriteToneMp3(const std::string& path, double seconds) {
  std::vector<float> tone(size_t(seconds * 44100));
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(ToneAt(i) / 32768);
  const std::vector<uint8_t> mp3 = EncodeMp3(tone, tone, 44100, 128);
  if (mp3.empty()) return false;
  WriteBytes(path, mp3);
  return true;
}

// The WAV file at path; false when DecodeWav refuses it (anything but 16-bit PCM whose
// sizes agree with the file's length).
inline bool ReadWav(const std::string& path, TDecodedSound& wav) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return DecodeWav(bytes.data(), bytes.size(), wav);
}
