#include "runtime/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/Wav.h"

TWavWriter::~TWavWriter() { Close(); }

bool TWavWriter::Open(const std::string& fileName, int32_t rate, int32_t channels) {
  Close();
  if (rate <= 0 || channels <= 0 || channels > 8) return false;
  fileName_ = fileName;
  rate_ = rate;
  channels_ = channels;
  frames_ = 0;
  if (!CreateOutputFile(fileName, output_)) {
    std::fprintf(stderr, "WavFile: [%s] cannot create: %s\n", fileName.c_str(),
                 FileErrorText(errno).c_str());
    return false;
  }
  file_ = output_.File;
  const std::vector<uint8_t> header = EncodeWavHeader(rate, channels, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
      std::fflush(file_) != 0)
    return Fail();
  return true;
}

bool TWavWriter::Append(const int16_t* samples, int64_t frames) {
  if (!file_ || frames < 0) return false;
  if (uint64_t(frames_ + frames) * uint64_t(channels_) * 2 > WavMaxDataBytes) return Fail();
  uint8_t bytes[4096];
  const int64_t values = frames * channels_;
  for (int64_t done = 0; done < values;) {
    const int64_t count = std::min<int64_t>(values - done, sizeof bytes / 2);
    EncodeWavSamples(samples + done, size_t(count), bytes);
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
  const std::vector<uint8_t> header = EncodeWavHeader(rate_, channels_, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size())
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
