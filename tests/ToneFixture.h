// Small audio fixtures made on the spot: a sine tone as WAV, and the same encoded as MP3
// with lame (as the demo's music is).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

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

// True when lame wrote the MP3.
inline bool WriteToneMp3(const std::string& path, double seconds) {
  const std::string wav = path + ".wav";
  WriteToneWav(wav, seconds);
  const TProcessResult lame = RunProgram("/usr/bin/lame", {"--quiet", "-b", "128", wav, path});
  std::remove(wav.c_str());
  return lame.exitCode == 0;
}
