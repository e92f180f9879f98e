// Small audio fixtures made on the spot: a sine tone as WAV, and the same encoded as MP3
// by the generator's encoder (as the demo's music is); and the reader of the WAV files the demo writes.
#pragma once

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tools/datagen/Mp3Writer.h"

// 16-bit stereo PCM at 44100 Hz, a 440 Hz tone at half scale.
inline void WriteToneWav(const std::string& path, double seconds) {
  const uint32_t frames = uint32_t(seconds * 44100);
  const uint32_t dataBytes = frames * 4;
  std::vector<uint8_t> bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(t[i]));
  };
  tag("RIFF");
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  tag("data");
  put32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto sample = int16_t(16000 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    put16(uint16_t(sample));
    put16(uint16_t(sample));
  }
  WriteBytes(path, bytes);
}

// True when the generator's encoder wrote the MP3.
inline bool WriteToneMp3(const std::string& path, double seconds) {
  std::vector<float> tone(size_t(seconds * 44100));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = float(16000.0 / 32768.0 * std::sin(2 * M_PI * 440 * double(i) / 44100));
  const std::vector<uint8_t> bytes = EncodeMp3(tone, tone, 44100, 128);
  if (bytes.empty()) return false;
  WriteBytes(path, bytes);
  return true;
}

struct TWav {
  bool valid = false;
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

inline uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A canonical 44-byte-header PCM WAV whose sizes agree with the file's length.
inline TWav ReadWav(const std::string& path) {
  TWav wav;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
      std::memcmp(bytes.data() + 36, "data", 4) != 0)
    return wav;
  const uint32_t dataBytes = Get32(&bytes[40]);
  if (Get32(&bytes[4]) != bytes.size() - 8 || dataBytes != bytes.size() - 44) return wav;
  wav.channels = uint16_t(bytes[22] | bytes[23] << 8);
  wav.rate = Get32(&bytes[24]);
  wav.bits = uint16_t(bytes[34] | bytes[35] << 8);
  wav.samples.resize(dataBytes / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i)
    wav.samples[i] = int16_t(uint16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8));
  wav.valid = true;
  return wav;
}
