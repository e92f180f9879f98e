// WavFile: writing 16-bit PCM WAV files a little at a time.
//
// The header's sizes are brought up to date after every append, so the file on disk is a
// valid WAV of everything appended so far, whenever the writer is interrupted. It is written
// under a temporary name beside the final one and gets its name on Close. After a write
// fails nothing more is appended, and the file is removed on Close unless KeepUpTo cuts it
// back to whole frames first. The bytes are the ones runtime/Wav encodes.
// Does not: read WAV files (DecodeWav does), convert rates or formats, or write more than 4 GiB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Files.h"

class TWavWriter {
 public:
  TWavWriter() = default;
  ~TWavWriter();
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Creates the temporary file with an empty data chunk. False when it cannot be written.
  // declaredFrames >= 0: the header says that many frames from the start, for a reader that
  // reads the file while it grows (a reader stops where the header says the data ends).
  bool Open(const std::string& fileName, int32_t rate, int32_t channels,
            int64_t declaredFrames = -1);
  // Appends frames of interleaved samples (channels values each), little-endian on disk.
  bool Append(const int16_t* samples, int64_t frames);
  // Appends frames of silence.
  bool AppendSilence(int64_t frames);
  // After a failed write too: the file cut back to its first frames (at most those appended
  // in whole), with a header that says so. False when even that cannot be written.
  bool KeepUpTo(int64_t frames);
  // Gives the file its final name. False (file removed) when it could not be written.
  bool Close();
  // Removes the unfinished file.
  void Discard();
  // Where the data is until Close, e.g. for a reader that needs it before then.
  const std::string& TemporaryPath() const { return output_.TemporaryPath; }
  bool IsOpen() const { return file_ != nullptr; }
  int64_t FramesWritten() const { return frames_; }

 private:
  uint32_t DataBytes(int64_t frames) const;
  bool PatchSizes();
  bool Fail();

  TOutputFile output_;
  std::FILE* file_ = nullptr;  // output_.File while open
  std::string fileName_;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  int64_t frames_ = 0;  // frames in the data chunk so far
  int64_t declaredFrames_ = -1;
  bool failed_ = false;  // a write failed; the file is kept for KeepUpTo
};
