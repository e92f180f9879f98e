#include "runtime/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
constexpr long RiffSizeOffset = 4;
constexpr long DataSizeOffset = 40;
constexpr uint32_t HeaderBytes = 44;
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - (HeaderBytes - 8);

void Put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
}  // namespace

TWavWriter::~TWavWriter() { Close(); }

bool TWavWriter::Open(const std::string& fileName, int32_t rate, int32_t channels) {
  Close();
  if (rate <= 0 || channels <= 0 || channels > 8) return false;
  fileName_ = fileName;
  channels_ = channels;
  frames_ = 0;
  if (!CreateOutputFile(fileName, output_)) {
    std::fprintf(stderr, "WavFile: [%s] cannot create: %s\n", fileName.c_str(),
                 FileErrorText(errno).c_str());
    return false;
  }
  file_ = output_.File;
  const uint16_t blockAlign = uint16_t(channels * 2);
  uint8_t header[HeaderBytes];
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, HeaderBytes - 8);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, uint16_t(channels));
  Put32(header + 24, uint32_t(rate));
  Put32(header + 28, uint32_t(rate) * blockAlign);
  Put16(header + 32, blockAlign);
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header || std::fflush(file_) != 0)
    return Fail();
  return true;
}

bool TWavWriter::Append(const int16_t* samples, int64_t frames) {
  if (!file_ || frames < 0) return false;
  if (uint64_t(frames_ + frames) * uint64_t(channels_) * 2 > MaxDataBytes) return Fail();
  uint8_t bytes[4096];
  const int64_t values = frames * channels_;
  for (int64_t done = 0; done < values;) {
    const int64_t count = std::min<int64_t>(values - done, sizeof bytes / 2);
    for (int64_t i = 0; i < count; ++i) Put16(bytes + 2 * i, uint16_t(samples[done + i]));
    if (std::fwrite(bytes, 2, size_t(count), file_) != size_t(count)) return Fail();
    done += count;
  }
  frames_ += frames;
  return PatchSizes();
}

bool TWavWriter::AppendSilence(int64_t frames) {
  if (frames <= 0) return frames == 0 && file_;
  const std::vector<int16_t> silence(size_t(std::min<int64_t>(frames, 4096)) * size_t(channels_), 0);
  for (int64_t done = 0; done < frames;) {
    const int64_t count = std::min<int64_t>(frames - done, 4096);
    if (!Append(silence.data(), count)) return false;
    done += count;
  }
  return true;
}

bool TWavWriter::PatchSizes() {
  const uint32_t dataBytes = uint32_t(uint64_t(frames_) * uint64_t(channels_) * 2);
  uint8_t size[4];
  Put32(size, HeaderBytes - 8 + dataBytes);
  if (std::fseek(file_, RiffSizeOffset, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
    return Fail();
  Put32(size, dataBytes);
  if (std::fseek(file_, DataSizeOffset, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
    return Fail();
  if (std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) return Fail();
  return true;
}

bool TWavWriter::Close() {
  if (!file_) return true;
  file_ = nullptr;
  const bool ok = FinishOutputFile(output_);
  if (!ok)
    std::fprintf(stderr, "WavFile: [%s] cannot write: %s\n", fileName_.c_str(),
                 FileErrorText(errno).c_str());
  return ok;
}

void TWavWriter::Discard() {
  file_ = nullptr;
  AbandonOutputFile(output_);
}

bool TWavWriter::Fail() {
  const int error = errno;
  std::fprintf(stderr, "WavFile: [%s] cannot write: %s\n", fileName_.c_str(),
               FileErrorText(error).c_str());
  Discard();
  return false;
}
