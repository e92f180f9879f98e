/*
 * Converts between a TDecodedSound and the bytes of a 16-bit PCM WAV file in the fixed 44-byte
 * layout. EncodeWavHeader builds the header from the rate, channel count and data size, and
 * EncodeWavSamples writes samples little-endian, so a streaming writer can use them separately.
 * EncodeWav checks its input and joins the two. DecodeWav checks each header field against the
 * byte count before reading samples back. The Put/Get helpers fix the byte order whatever the
 * host's.
 */
#include "runtime/Wav.h"

#include <cstring>
#include <stdexcept>

namespace {
constexpr int32_t MaxChannels = 8;
constexpr uint16_t PcmFormat = 1;

void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

std::vector<uint8_t> EncodeWavHeader(int32_t rate, int32_t channels, uint32_t dataBytes) {
  // Two bytes per sample per channel; stereo gives 4, so at 44100 Hz the byte rate written below
  // is 176400.
  const uint16_t blockAlign = uint16_t(channels * 2);
  std::vector<uint8_t> header(WavHeaderBytes);
  uint8_t* at = header.data();
  std::memcpy(at, "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: the remaining 36 header bytes plus the
  // data.
  Put32(at + 4, WavHeaderBytes - 8 + dataBytes);
  std::memcpy(at + 8, "WAVEfmt ", 8);
  Put32(at + 16, 16);
  Put16(at + 20, PcmFormat);
  Put16(at + 22, uint16_t(channels));
  Put32(at + 24, uint32_t(rate));
  Put32(at + 28, uint32_t(rate) * blockAlign);
  Put16(at + 32, blockAlign);
  Put16(at + 34, 16);
  std::memcpy(at + 36, "data", 4);
  Put32(at + 40, dataBytes);
  return header;
}

void EncodeWavSamples(const int16_t* samples, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) Put16(out + 2 * i, uint16_t(samples[i]));
}

std::vector<uint8_t> EncodeWav(const TDecodedSound& sound) {
  // Whole frames only (3 samples in stereo are refused), and the byte count must fit
  // WavMaxDataBytes so the RIFF size written at offset 4 cannot wrap.
  if (sound.Rate <= 0 || sound.Channels <= 0 || sound.Channels > MaxChannels ||
      sound.Samples.size() % size_t(sound.Channels) != 0 ||
      uint64_t(sound.Samples.size()) * 2 > WavMaxDataBytes)
    throw std::invalid_argument("wav: bad rate, channel count or sample count");
  const uint32_t dataBytes = uint32_t(sound.Samples.size() * 2);
  std::vector<uint8_t> bytes = EncodeWavHeader(sound.Rate, sound.Channels, dataBytes);
  bytes.resize(WavHeaderBytes + size_t(dataBytes));
  EncodeWavSamples(sound.Samples.data(), sound.Samples.size(), bytes.data() + WavHeaderBytes);
  return bytes;
}

bool DecodeWav(const uint8_t* bytes, size_t size, TDecodedSound& sound) {
  // Reset first so every false return leaves the sound empty.
  sound = TDecodedSound{};
  if (size < WavHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes + 36, "data", 4) != 0)
    return false;
  const uint32_t dataBytes = Get32(bytes + 40);
  // Both sizes must match the buffer exactly, so a cut-short file or one with trailing bytes is
  // refused.
  if (Get32(bytes + 4) != size - 8 || dataBytes != size - WavHeaderBytes) return false;
  const uint16_t channels = Get16(bytes + 22);
  const uint32_t rate = Get32(bytes + 24);
  if (Get32(bytes + 16) != 16 || Get16(bytes + 20) != PcmFormat || Get16(bytes + 34) != 16 ||
      channels == 0 || channels > MaxChannels || Get16(bytes + 32) != channels * 2 ||
      rate == 0 || rate > uint32_t(INT32_MAX) || dataBytes % (channels * 2u) != 0)
    return false;
  sound.Rate = int32_t(rate);
  sound.Channels = channels;
  // The data size is a multiple of channels * 2, so halving it gives an exact sample count.
  sound.Samples.resize(dataBytes / 2);
  for (size_t i = 0; i < sound.Samples.size(); ++i)
    sound.Samples[i] = int16_t(Get16(bytes + WavHeaderBytes + 2 * i));
  return true;
}
