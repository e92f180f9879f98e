#include "runtime/VideoCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "engine/PNG.h"
#include "engine/Picture.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"
#include "platform/Process.h"
#include "runtime/CaptureOutput.h"
#include "runtime/CaptureProgress.h"
#include "time/Random.h"

namespace {
// Frames drawn before the whole time is estimated; the first of them also carries the
// driver's shader compiles and a range's seek, so the rate is taken from the ones after it.
constexpr int64_t EstimateFrames = 10;
}  // namespace

bool IsEncoderPreset(const std::string& name) {
  for (const char* preset : EncoderPresets)
    if (name == preset) return true;
  return false;
}

TVideoCapture::~TVideoCapture() {
  if (begun_) Finish(true);
}

bool TVideoCapture::Begin(const std::string& output, int32_t fps, int64_t totalFrames,
                          TSoundStream* music, int64_t firstFrame, int64_t endFrame,
                          int64_t loopFrames) {
  namespace fs = std::filesystem;
  fps_ = fps;
  totalFrames_ = totalFrames;
  firstFrame_ = firstFrame;
  endFrame_ = endFrame < 0 ? totalFrames : endFrame;
  const bool range = IsRange();
  framesDone_ = firstFrame_;
  music_ = music;
  musicEnded_ = music == nullptr;
  loopFrames_ = loopFrames;
  loopsStarted_ = 0;
  nextLoopSample_ = 0;
  refused_ = false;
  settingsMade_ = false;
  createdRoot_.clear();
  progressOnTerminal_ = StderrIsTerminal();
  const int32_t rate = CaptureSoundRate;
  const int32_t channels = 2;

  const bool wantsMp4 = EndsWithMp4(output);
  if (wantsMp4 && range) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    refused_ = true;
    return false;
  }
  if (wantsMp4 && !FindProgramOnPath("ffmpeg").empty()) {
    kind_ = TCaptureKind::Mp4;
    outputPath_ = output;
    // --resolution native is known only now: H.264 in yuv420p halves the colour planes.
    if (OutputWidth() % 2 != 0 || OutputHeight() % 2 != 0) {
      std::fprintf(stderr, "VideoCapture: an MP4 needs an even width and height, not %dx%d; give "
                           "--resolution WxH\n", OutputWidth(), OutputHeight());
      refused_ = true;
      return false;
    }
    // Like the PNG directory, out/v.mp4 may name a directory that is not there yet.
    const fs::path folder = Utf8Path(output).parent_path();
    createdRoot_ = FirstMissing(folder);
    std::error_code madeError;
    fs::create_directories(folder, madeError);
    videoStamp_ = FileStamp(output);
    // ffmpeg writes under a temporary name; the video is renamed into place once complete.
    if (!CreateOutputFile(output, video_)) {
      const int error = errno;
      std::fprintf(stderr, "VideoCapture: [%s] cannot create: %s\n", output.c_str(),
                   madeError ? madeError.message().c_str() : FileErrorText(error).c_str());
      RemoveMadeDirectories();
      return false;
    }
    // The soundtrack grows ahead of the frames (ffmpeg reads it as the video goes, never
    // far ahead); its header says from the start how long it will be. It stays an unfinished
    // file beside the video and is removed at the end.
    const int64_t samples = totalFrames_ * rate / fps_;
    if (!soundtrack_.Open(output + ".wav", rate, channels, samples) ||
        !WriteSoundtrackSpan(std::min(totalFrames_, SoundtrackLeadFrames())) || !StartEncoder()) {
      soundtrack_.Discard();
      AbandonOutputFile(video_);
      RemoveMadeDirectories();
      return false;
    }
  } else {
    kind_ = TCaptureKind::PngDirectory;
    outputPath_ = wantsMp4 ? output.substr(0, output.size() - 4) : output;
    if (wantsMp4)
      std::fprintf(stderr, "VideoCapture: no ffmpeg on PATH; writing PNG frames to %s/\n",
                   outputPath_.c_str());
    createdRoot_ = FirstMissing(Utf8Path(outputPath_));
    std::error_code madeError, error;
    fs::create_directories(Utf8Path(outputPath_), madeError);
    if (!fs::is_directory(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create the directory: %s\n",
                   outputPath_.c_str(), (madeError ? madeError : error).message().c_str());
      return false;
    }
    // A range shares its directory with the other ranges of the same capture.
    const std::string settings = CaptureSettingsText(fps_, totalFrames_, loopFrames_, outputPath_);
    if (range && !RecordedSettingsAgree(outputPath_, settings)) {
      refused_ = true;
      return false;
    }
    const std::string foreign = range ? ForeignEntry(outputPath_, OutputWidth(), OutputHeight()) : "";
    if (range ? !foreign.empty() : !fs::is_empty(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] holds other files; capture into a new or empty directory%s\n",
                   outputPath_.c_str(), foreign.empty() ? "" : (" (" + foreign + " is not the capture's)").c_str());
      refused_ = true;
      return false;
    }
    const TSettingsRecord record = RecordCaptureSettings(outputPath_, settings, range);
    settingsMade_ = record == TSettingsRecord::Made;
    if (record == TSettingsRecord::Refused || record == TSettingsRecord::Failed) {
      refused_ = record == TSettingsRecord::Refused;
      RemoveMadeDirectories();
      return false;
    }
    // The range holding frame 0 writes the whole capture's music, for the join.
    if (firstFrame_ == 0 && !soundtrack_.Open(outputPath_ + "/music.wav", rate, channels)) {
      RemoveMadeDirectories();
      return false;
    }
  }
  // What the job is, before the first frame: a long capture is worth knowing about now.
  const std::string size = std::to_string(OutputWidth()) + "x" + std::to_string(OutputHeight());
  if (range)
    std::fprintf(stderr,
                 "VideoCapture: frames %lld to %lld, %lld of the capture's %lld frames of %s at %d fps, to %s\n",
                 static_cast<long long>(firstFrame_), static_cast<long long>(endFrame_ - 1),
                 static_cast<long long>(endFrame_ - firstFrame_), static_cast<long long>(totalFrames_),
                 size.c_str(), fps_, outputPath_.c_str());
  else
    std::fprintf(stderr, "VideoCapture: %lld frames of %s at %d fps (%.2f s of video), to %s\n",
                 static_cast<long long>(totalFrames_), size.c_str(), fps_,
                 double(totalFrames_) / fps_, outputPath_.c_str());
  std::fflush(stderr);
  StartWriter();
  begun_ = true;
  estimateShown_ = false;
  startSeconds_ = SteadySeconds();
  return true;
}

int64_t TVideoCapture::SoundtrackLeadFrames() const {
  // ffmpeg reads the music a fraction of a second ahead of the frames; ten seconds is
  // ample, and 1.7 MB.
  return int64_t(fps_) * 10;
}




// Directories Begin made, when they are empty again.
void TVideoCapture::RemoveMadeDirectories() {
  namespace fs = std::filesystem;
  if (createdRoot_.empty()) return;
  const fs::path innermost = kind_ == TCaptureKind::Mp4 ? Utf8Path(outputPath_).parent_path()
                                                        : Utf8Path(outputPath_);
  std::error_code error;
  for (fs::path at = innermost; !at.empty(); at = at.parent_path()) {
    if (!fs::remove(at, error) || error || at == createdRoot_) break;
  }
  createdRoot_.clear();
}

// The soundtrack up to the end of frame endFrame - 1: music sample i plays at i / rate
// seconds, the moment frame i * fps / rate is shown. Past the music's end, silence.
bool TVideoCapture::WriteSoundtrackSpan(int64_t endFrame) {
  const int64_t endSample = endFrame * CaptureSoundRate / fps_;
  while (soundtrack_.FramesWritten() < endSample) {
    // A looping capture starts the music again with each loop's first frame, as a live
    // --loop does: the music of one loop is cut, or followed by silence, at its end.
    if (loopFrames_ > 0 && soundtrack_.FramesWritten() == nextLoopSample_) {
      ++loopsStarted_;
      nextLoopSample_ = loopsStarted_ * loopFrames_ * CaptureSoundRate / fps_;
      musicEnded_ = music_ == nullptr || !SeekSoundStream(music_, 0);
    }
    const int64_t stop = loopFrames_ > 0 ? std::min(endSample, nextLoopSample_) : endSample;
    if (!WriteMusicUntil(stop)) return false;
  }
  return true;
}

bool TVideoCapture::WriteMusicUntil(int64_t endSample) {
  // The music is decoded a piece at a time, as the soundtrack grows.
  constexpr int64_t PieceFrames = 4096;
  int16_t piece[PieceFrames * 2];
  while (!musicEnded_ && soundtrack_.FramesWritten() < endSample) {
    const int64_t got = ReadSoundStream(
        music_, piece, std::min(PieceFrames, endSample - soundtrack_.FramesWritten()));
    if (got < 0) std::fprintf(stderr, "VideoCapture: the music cannot be decoded further; silence from here\n");
    if (got <= 0) musicEnded_ = true;
    if (got > 0 && !soundtrack_.Append(piece, got)) return false;
  }
  return soundtrack_.AppendSilence(endSample - soundtrack_.FramesWritten());
}

bool TVideoCapture::StartEncoder() {
  const std::string ffmpeg = FindProgramOnPath("ffmpeg");
  const std::string size = std::to_string(OutputWidth()) + "x" + std::to_string(OutputHeight());
  const std::string rate = std::to_string(fps_);
  // -shortest: an interrupted capture ends with its last frame, not with the music.
  const std::vector<std::string> arguments = {
      ffmpeg,   "-hide_banner", "-loglevel", "error",   "-nostats", "-y",
      "-f",     "rawvideo",     "-pix_fmt",  "rgb24",   "-video_size", size,
      "-framerate", rate,       "-i",        "pipe:0",  "-i",       soundtrack_.TemporaryPath(),
      "-map",   "0:v:0",        "-map",      "1:a:0",   "-c:v",     "libx264",
      "-preset", preset_,       "-crf",      "18",      "-pix_fmt", "yuv420p",
      "-c:a",   "aac",          "-b:a",      "192k",    "-shortest", "-movflags",
      "+faststart", "-f",       "mp4",       video_.TemporaryPath};
  std::string error;
  if (!StartWithInputPipe(arguments, encoder_, error)) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot start: %s\n", ffmpeg.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool TVideoCapture::StopEncoder() {
  std::string failure;
  if (WaitForChild(encoder_, failure)) return true;
  std::fprintf(stderr, "VideoCapture: ffmpeg failed (%s)\n", failure.c_str());
  return false;
}

bool TVideoCapture::AddFrame() {
  if (!begun_ || framesDone_ >= endFrame_) return false;
  failed_ = true;  // until this frame is handed over
  size_t slot = 0;
  {
    std::unique_lock<std::mutex> lock(writer_.lock);
    writer_.wake.wait(lock, [&] { return !writer_.free.empty() || writer_.failed; });
    if (writer_.failed) return false;  // the writer said why
    slot = writer_.free.back();
    writer_.free.pop_back();
  }
  TPendingFrame& frame = writer_.frames[slot];
  // Turned top row first by the writer: the drawing thread only waits for the copy.
  if (!ReadFramePixels(frame.pixels.data(), OutputWidth(), OutputHeight(), true)) {
    std::fprintf(stderr, "VideoCapture: cannot read the picture back: %s\n", ReadBackProblem().c_str());
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.free.push_back(slot);
    return false;
  }
  frame.number = framesDone_;
  {
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.ready.push_back(slot);
  }
  writer_.wake.notify_all();
  ++framesDone_;
  failed_ = false;
  const int64_t done = framesDone_ - firstFrame_;
  if (done == 1) firstFrameSeconds_ = SteadySeconds();
  if (!estimateShown_ && (done == EstimateFrames || framesDone_ == endFrame_)) ShowEstimate();
  ShowProgress(false);
  return true;
}

// The whole time from the rate of the first frames after the first. Later scenes may draw
// slower or faster than the first ones; the progress bar follows the rate as it goes.
void TVideoCapture::ShowEstimate() {
  estimateShown_ = true;
  const int64_t done = framesDone_ - firstFrame_;
  PrintCaptureEstimate(startSeconds_, firstFrameSeconds_, SteadySeconds(), done,
                       endFrame_ - firstFrame_, progressOnTerminal_ && lastProgressSeconds_ >= 0);
}

void TVideoCapture::ShowProgress(bool last) {
  const double now = SteadySeconds();
  // Four updates a second on a terminal; in a log, a line every ten seconds.
  const double interval = progressOnTerminal_ ? 0.25 : 10.0;
  if (!last && lastProgressSeconds_ >= 0 && now - lastProgressSeconds_ < interval) return;
  lastProgressSeconds_ = now;
  PrintCaptureBar(now - startSeconds_, framesDone_ - firstFrame_, endFrame_ - firstFrame_,
                  progressOnTerminal_, last);
}

// The writer threads: each encodes a frame while the next ones draw, and frames leave in
// the order they were drawn, to ffmpeg's pipe or as PNG files with the soundtrack up to
// them. Until StopWriter only these threads touch the outputs, one frame's turn at a time.
void TVideoCapture::WriteFrames() {
  // Drawing keeps both cores of a small machine busy: the frames are encoded in its gaps.
  LowerThreadPriority();
  for (;;) {
    size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return !writer_.ready.empty() || writer_.stop; });
      if (writer_.ready.empty()) return;  // stopped, and everything handed over is written
      slot = writer_.ready.front();
      writer_.ready.pop_front();
    }
    TPendingFrame& frame = writer_.frames[slot];
    FlipRows(frame.pixels, size_t(OutputWidth()) * 3, OutputHeight());
    const int64_t number = frame.number;
    const bool png = kind_ == TCaptureKind::PngDirectory;
    TOutputFile frameFile;
    bool staged = true;
    if (png) {
      const std::vector<uint8_t> bytes =
          EncodePNG(frame.pixels.data(), OutputWidth(), OutputHeight(), 3, TPNGCompression::Fast);
      {
        // The picture is in bytes now: its slot can take the next frame.
        std::lock_guard<std::mutex> lock(writer_.lock);
        writer_.free.push_back(slot);
      }
      writer_.wake.notify_all();
      // Written and on the disk before its turn, so the two threads wait for the disk side
      // by side and not one after the other; the turn only gives the frames their names in
      // order.
      const std::string path = outputPath_ + "/" + FrameFileName(number);
      staged = !bytes.empty() && CreateOutputFile(path, frameFile) &&
               std::fwrite(bytes.data(), 1, bytes.size(), frameFile.File) == bytes.size() &&
               FlushToDisk(frameFile.File);
      if (!staged) {
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", path.c_str(),
                     bytes.empty() ? "cannot encode" : FileErrorText(errno).c_str());
        AbandonOutputFile(frameFile);
      }
    }
    bool turn = false;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return writer_.nextToWrite == number || writer_.failed; });
      turn = !writer_.failed;
    }
    bool written = turn && staged;
    if (written && !png) {
      written = WriteSoundtrackSpan(std::min(totalFrames_, number + 1 + SoundtrackLeadFrames()));
      if (written && !WriteToChild(encoder_, frame.pixels.data(), frame.pixels.size())) {
        std::fprintf(stderr, "VideoCapture: ffmpeg stopped taking frames\n");
        written = false;
      }
    } else if (written) {
      // The soundtrack grows with the frames on disk; after a failure Finish cuts it back to
      // the last frame written. The directory is synced once at the end: a power cut may
      // lose the last frames' names, never a frame's bytes.
      written = firstFrame_ > 0 || WriteSoundtrackSpan(number + 1);
      if (written && !FinishOutputFile(frameFile, false, TFinish::ReplaceUnsynced)) {
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", frameFile.FinalPath.c_str(),
                     FileErrorText(errno).c_str());
        written = false;
      }
    }
    if (png && !written) AbandonOutputFile(frameFile);
    {
      std::lock_guard<std::mutex> lock(writer_.lock);
      if (!png) writer_.free.push_back(slot);
      if (written) {
        ++writer_.written;
        ++writer_.nextToWrite;
      } else {
        // Nothing more is written: the frames on disk stay a run from the first.
        writer_.failed = true;
        writer_.ready.clear();
      }
    }
    writer_.wake.notify_all();
    if (!written) return;
  }
}

void TVideoCapture::StartWriter() {
  // ffmpeg takes frames one at a time; two PNG encoders keep up when one frame takes
  // longer to encode than the next one to draw.
  const size_t threads = kind_ == TCaptureKind::Mp4 ? 1 : 2;
  // A few frames in flight: enough to keep every side busy, little memory (1.4 MB each
  // at 800x600).
  const size_t framesInFlight = threads + 2;
  writer_.frames.assign(framesInFlight, TPendingFrame{});
  writer_.free.clear();
  writer_.ready.clear();
  for (size_t i = 0; i < framesInFlight; ++i) {
    writer_.frames[i].pixels.resize(size_t(OutputWidth()) * size_t(OutputHeight()) * 3);
    writer_.free.push_back(i);
  }
  writer_.stop = false;
  writer_.failed = false;
  writer_.written = 0;
  writer_.nextToWrite = firstFrame_;
  writer_.threads.clear();
  for (size_t i = 0; i < threads; ++i)
    writer_.threads.emplace_back(&TVideoCapture::WriteFrames, this);
}

// Waits until every frame handed over is written; false when one could not be.
bool TVideoCapture::StopWriter() {
  if (writer_.threads.empty()) return true;
  {
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.stop = true;
  }
  writer_.wake.notify_all();
  for (std::thread& thread : writer_.threads) thread.join();
  writer_.threads.clear();
  return !writer_.failed;
}

bool TVideoCapture::Finish(bool interrupted) {
  if (!begun_) return false;
  begun_ = false;
  const bool framesWritten = StopWriter();
  // What is on disk or in the video: the frames the writer got out before any failure.
  framesDone_ = firstFrame_ + writer_.written;
  if (interrupted && writer_.written == 0 && !failed_ && framesWritten) return FinishEmpty();
  ShowProgress(true);
  const double seconds = SteadySeconds() - startSeconds_;
  bool ok = !failed_ && framesWritten;
  if (kind_ == TCaptureKind::Mp4) {
    ok = StopEncoder() && ok && framesDone_ > 0;
    if (ok && !Mp4Complete(video_.TemporaryPath)) {
      std::fprintf(stderr, "VideoCapture: ffmpeg did not finish the file\n");
      ok = false;
    }
    soundtrack_.Discard();
    // The video replaces only what had its name when this capture began, never one that
    // another capture to the same name made meanwhile.
    const bool videoExisted = !videoStamp_.empty();
    bool madeMeanwhile = ok && videoExisted && FileStamp(outputPath_) != videoStamp_;
    if (ok && !madeMeanwhile &&
        !FinishOutputFile(video_, false, videoExisted ? TFinish::Replace : TFinish::New)) {
      madeMeanwhile = errno == EEXIST;
      if (!madeMeanwhile)
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", outputPath_.c_str(),
                     FileErrorText(errno).c_str());
      ok = false;
    }
    if (madeMeanwhile) {
      std::fprintf(stderr, "VideoCapture: [%s] was made by another capture meanwhile; this one "
                           "is not kept\n", outputPath_.c_str());
      ok = false;
    }
    if (!ok) AbandonOutputFile(video_);
  } else {
    if (firstFrame_ == 0) {
      // A range that ends early still carries the whole capture's music for the join.
      if (ok && !interrupted && endFrame_ < totalFrames_) ok = WriteSoundtrackSpan(totalFrames_);
      // After a failure the soundtrack ends where the frames on disk do.
      if (!ok && soundtrack_.IsOpen()) soundtrack_.KeepUpTo(framesDone_ * CaptureSoundRate / fps_);
      ok = soundtrack_.Close() && ok;
    }
    SyncDirectory(outputPath_);  // the frames' names, renamed in unsynced
  }
  const int64_t written = framesDone_ - firstFrame_;
  const double videoSeconds = double(written) / fps_;
  if (!ok && kind_ == TCaptureKind::Mp4)
    std::fprintf(stderr, "VideoCapture: failed after %lld frames; no video written to %s\n",
                 static_cast<long long>(written), outputPath_.c_str());
  else if (!ok)
    std::fprintf(stderr, "VideoCapture: failed after %lld frames; the frames in %s are complete up to there\n",
                 static_cast<long long>(written), outputPath_.c_str());
  else
    std::fprintf(stderr, "VideoCapture: %s%lld frames (%.2f s of video at %d fps) in %s, %.1f frames a second\n",
                 interrupted ? "interrupted; kept " : "", static_cast<long long>(written),
                 videoSeconds, fps_, outputPath_.c_str(),
                 seconds > 0 ? double(written) / seconds : 0.0);
  // A range prints no join: its directory is complete only when every range is.
  if (ok && kind_ == TCaptureKind::PngDirectory && written > 0 && !IsRange()) {
    const std::string joined = outputPath_ + ".mp4";
    std::printf(
        "ffmpeg -framerate %d -i %s -i %s -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p "
        "-c:a aac -b:a 192k -shortest %s\n",
        fps_, QuoteForShell(FramePattern(outputPath_)).c_str(),
        QuoteForShell(outputPath_ + "/music.wav").c_str(), QuoteForShell(joined).c_str());
    std::fflush(stdout);
  }
  return ok;
}

// Stopped before a frame was handed over: nothing of this capture is left behind.
bool TVideoCapture::FinishEmpty() {
  namespace fs = std::filesystem;
  if (kind_ == TCaptureKind::Mp4) {
    std::string ignored;
    WaitForChild(encoder_, ignored);  // an encoder without frames fails; nothing to say
    AbandonOutputFile(video_);
  }
  soundtrack_.Discard();
  std::error_code error;
  if (settingsMade_ && ForeignEntry(outputPath_, 0, 0).empty() &&
      std::distance(fs::directory_iterator(Utf8Path(outputPath_), error), fs::directory_iterator()) == 1)
    fs::remove(Utf8Path(outputPath_ + "/" + SettingsFileName), error);
  RemoveMadeDirectories();
  std::fprintf(stderr, "VideoCapture: interrupted before the first frame; nothing written\n");
  return true;
}
