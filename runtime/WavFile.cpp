/*
 * TWavWriter writes a WAV file a piece at a time through a TOutputFile created under a temporary
 * name. Open writes a header, and each Append encodes samples in chunks, then calls PatchSizes to
 * rewrite the header and seek back to the end. Fail records a write error, logs only the first
 * one, and blocks further appends. Close then discards the file, unless KeepUpTo has first cut it
 * back and cleared the flag. A non-negative declaredFrames_ replaces the real count in the header
 * until KeepUpTo sets it to -1.
 */
#include "runtime/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/Wav.h"

TWavWriter::~TWavWriter() { Close(); }

bool TWavWriter::Open(const std::string& fileName, int32_t rate, int32_t channels,
                      int64_t declaredFrames) {
  // Finishes or discards any file still open, so the writer can be reused.
  Close();
  if (rate <= 0 || channels <= 0 || channels > 8) return false;
  fileName_ = fileName;
  rate_ = rate;
  channels_ = channels;
  frames_ = 0;
  declaredFrames_ = declaredFrames;
  failed_ = false;
  if (!CreateOutputFile(fileName, output_)) {
    std::fprintf(stderr, "WavFile: [%s] cannot create: %s\n", fileName.c_str(),
                 FileErrorText(errno).c_str());
    return false;
  }
  file_ = output_.File;
  // Unbuffered: a write that fails leaves nothing behind in the stream to reach the file
  // after KeepUpTo has cut it.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  const std::vector<uint8_t> header =
      EncodeWavHeader(rate, channels, DataBytes(std::max<int64_t>(0, declaredFrames)));
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
      std::fflush(file_) != 0)
    return Fail();
  return true;
}

bool TWavWriter::Append(const int16_t* samples, int64_t frames) {
  if (!file_ || failed_ || frames < 0) return false;
  // Counts all frames so far plus this call before anything is written. EFBIG gives Fail an error
  // to report.
  if (uint64_t(frames_ + frames) * uint64_t(channels_) * 2 > WavMaxDataBytes) {
    errno = EFBIG;
    return Fail();
  }
  // Holds 2048 samples per fwrite.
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
  // Zero frames succeeds only while open; a negative count fails.
  if (frames <= 0) return frames == 0 && file_;
  // Sized for at most 4096 frames and reused for each chunk. Append checks the open and failed
  // states.
  const std::vector<int16_t> silence(size_t(std::min<int64_t>(frames, 4096)) * size_t(channels_), 0);
  for (int64_t done = 0; done < frames;) {
    const int64_t count = std::min<int64_t>(frames - done, 4096);
    if (!Append(silence.data(), count)) return false;
    done += count;
  }
  return true;
}

uint32_t TWavWriter::DataBytes(int64_t frames) const {
  // Clamping keeps the uint32 cast from wrapping for huge counts.
  return uint32_t(std::min<uint64_t>(uint64_t(frames) * uint64_t(channels_) * 2, WavMaxDataBytes));
}

bool TWavWriter::PatchSizes() {
  const std::vector<uint8_t> header =
      EncodeWavHeader(rate_, channels_, DataBytes(declaredFrames_ >= 0 ? declaredFrames_ : frames_));
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size())
    return Fail();
  // Returning to the end lets the next Append continue after the data.
  if (std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) return Fail();
  return true;
}

bool TWavWriter::KeepUpTo(int64_t frames) {
  if (!file_) return false;
  // Can only cut back, never extend: KeepUpTo(100) after 60 frames keeps 60.
  frames_ = std::clamp<int64_t>(frames, 0, frames_);
  // From now on the header reports the frames actually kept.
  declaredFrames_ = -1;
  failed_ = false;
  // Clears the failure and the stream's error flags so truncation and PatchSizes can write again.
  std::clearerr(file_);
  if (!TruncateFile(file_, WavHeaderBytes + uint64_t(DataBytes(frames_)))) return Fail();
  return PatchSizes();
}

bool TWavWriter::Close() {
  if (!file_) return true;
  if (failed_) {
    Discard();
    return false;
  }
  // Cleared first so a later Close, or the destructor, returns true at once.
  file_ = nullptr;
  const bool ok = FinishOutputFile(output_);
  if (!ok)
    std::fprintf(stderr, "WavFile: [%s] cannot write: %s\n", fileName_.c_str(),
                 FileErrorText(errno).c_str());
  return ok;
}

void TWavWriter::Discard() {
  file_ = nullptr;
  failed_ = false;
  AbandonOutputFile(output_);
}

bool TWavWriter::Fail() {
  // Saved before fprintf can change errno.
  const int error = errno;
  if (!failed_)
    std::fprintf(stderr, "WavFile: [%s] cannot write: %s\n", fileName_.c_str(),
                 FileErrorText(error).c_str());
  failed_ = true;
  return false;
}
