// Wav: 16-bit PCM WAV files to and from samples.
//
// The canonical layout only: a 44-byte header (RIFF, a 16-byte PCM "fmt " chunk, "data"),
// then the interleaved samples, little-endian. EncodeWavHeader alone serves a writer that
// appends a little at a time (WavFile) and brings the header up to date as it goes.
// DecodeWav takes exactly that layout and checks that both sizes agree with the bytes, so
// a file cut short, or one whose header was not brought up to date, is refused.
// Does not: read other chunks or sample formats, resample, or open files (WavFile writes
// them; platform/SoundFile plays and decodes sound files of any kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/SoundFile.h"

constexpr uint32_t WavHeaderBytes = 44;
// The most sample bytes the RIFF size field can count.
constexpr uint64_t WavMaxDataBytes = 0xFFFFFFFFull - (WavHeaderBytes - 8);

// The header of a file of dataBytes sample bytes; rate in Hz, channels 1 to 8.
std::vector<uint8_t> EncodeWavHeader(int32_t rate, int32_t channels, uint32_t dataBytes);
// count samples as little-endian 16-bit values into out (2 * count bytes).
void EncodeWavSamples(const int16_t* samples, size_t count, uint8_t* out);
// A whole file. Throws std::invalid_argument for a rate of 0 or less, channels outside
// 1 to 8, samples that are not whole frames, or more than WavMaxDataBytes.
std::vector<uint8_t> EncodeWav(const TDecodedSound& sound);

// A whole file's bytes into sound; false (sound left empty) for anything but the layout
// above with sizes that agree with the bytes.
bool DecodeWav(const uint8_t* bytes, size_t size, TDecodedSound& sound);
