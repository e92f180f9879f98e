#include "runtime/VideoCapture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/PNG.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"
#include "platform/Process.h"
#include "runtime/FrameCapture.h"

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return name;
}

// Frame files, "music.wav" and the unfinished files of the ranges still writing there.
bool HoldsOnlyCaptureFiles(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator entry(Utf8Path(directory), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = PathText(entry->path().filename());
    const size_t digits = name.size() >= 10 ? name.size() - 4 : 0;  // FrameFileName's names
    const bool frame = digits >= 6 && name.compare(digits, 4, ".png") == 0 &&
                       name.find_first_not_of("0123456789") == digits;
    const bool unfinished = name.size() > 6 && name[0] == '.' && name.find(".part-") != std::string::npos;
    if (!frame && !unfinished && name != "music.wav") return false;
  }
  return !error;
}

// ffmpeg exits with 0 even when it could not write the end of the file (on a full disk):
// a finished MP4 is a chain of top-level boxes that ends exactly at the end of the file and
// holds the index ("moov") a player needs.
bool Mp4Complete(const std::string& path) {
  std::FILE* file = OpenRegularFile(path);
  if (!file) return false;
  uint64_t size = 0;
  if (!OpenFileSize(file, size)) size = 0;
  uint64_t at = 0;
  bool index = false, ok = size > 0;
  while (ok && at < size) {
    uint8_t header[16];
    ok = SeekFile(file, at) && std::fread(header, 1, 8, file) == 8;
    if (!ok) break;
    uint64_t boxSize = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 |
                       uint64_t(header[2]) << 8 | header[3];
    if (boxSize == 1) {
      ok = std::fread(header + 8, 1, 8, file) == 8;
      boxSize = 0;
      for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | header[i];
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    index = index || std::memcmp(header + 4, "moov", 4) == 0;
    ok = ok && boxSize >= 8 && boxSize <= size - at;
    at += boxSize;
  }
  std::fclose(file);
  return ok && at == size && index;
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string MinutesSeconds(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// Frames drawn before the whole time is estimated; the first of them also carries the
// driver's shader compiles and a range's seek, so the rate is taken from the ones after it.
constexpr int64_t EstimateFrames = 10;
}  // namespace

bool EndsWithMp4(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mp4";
}

int CheckCaptureOutput(const std::string& output, bool range) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (range && EndsWithMp4(output)) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    return 2;
  }
  const bool mp4 = EndsWithMp4(output) && !FindProgramOnPath("ffmpeg").empty();
  const std::string path = mp4 || !EndsWithMp4(output) ? output : output.substr(0, output.size() - 4);
  const fs::file_status status = fs::status(Utf8Path(path), error);
  if (mp4) {
    if (fs::is_directory(status)) {
      std::fprintf(stderr, "VideoCapture: [%s] is a directory\n", path.c_str());
      return 2;
    }
    // A missing folder is made by Begin, as for the PNG directory.
    const fs::path parent = Utf8Path(path).parent_path();
    if (!parent.empty() && !fs::exists(parent, error)) return 0;
    // The video gets its name only when complete; make sure one can be made there.
    if (!CanCreateOutputFile(path)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create: %s\n", path.c_str(),
                   FileErrorText(errno).c_str());
      return 1;
    }
    return 0;
  }
  if (!fs::exists(status)) return 0;  // made by Begin
  if (!fs::is_directory(status)) {
    std::fprintf(stderr, "VideoCapture: [%s] exists and is not a directory\n", path.c_str());
    return 2;
  }
  // Frames and music.wav would replace files we did not write: only an empty directory, or
  // for a range one that only the other ranges of the capture have written to.
  if (range ? !HoldsOnlyCaptureFiles(path)
            : fs::directory_iterator(Utf8Path(path), error) != fs::directory_iterator() || error) {
    std::fprintf(stderr, "VideoCapture: [%s] %s; capture into a new or empty directory\n",
                 path.c_str(), error ? error.message().c_str() : "holds other files");
    return 2;
  }
  return 0;
}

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
  progressOnTerminal_ = StderrIsTerminal();
  const int32_t rate = CaptureSoundRate;
  const int32_t channels = 2;

  const bool wantsMp4 = EndsWithMp4(output);
  if (wantsMp4 && range) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    return false;
  }
  if (wantsMp4 && !FindProgramOnPath("ffmpeg").empty()) {
    kind_ = TCaptureKind::Mp4;
    outputPath_ = output;
    // Like the PNG directory, out/v.mp4 may name a directory that is not there yet.
    std::error_code ignored;
    fs::create_directories(Utf8Path(output).parent_path(), ignored);
    // ffmpeg writes under a temporary name; the video is renamed into place once complete.
    if (!CreateOutputFile(output, video_)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create: %s\n", output.c_str(),
                   FileErrorText(errno).c_str());
      return false;
    }
    // ffmpeg reads its inputs ahead of the frames, so the whole soundtrack is there first;
    // it stays an unfinished file beside the video and is removed at the end.
    if (!soundtrack_.Open(output + ".wav", rate, channels) || !WriteSoundtrackSpan(totalFrames_) ||
        !StartEncoder()) {
      soundtrack_.Discard();
      AbandonOutputFile(video_);
      return false;
    }
  } else {
    kind_ = TCaptureKind::PngDirectory;
    outputPath_ = wantsMp4 ? output.substr(0, output.size() - 4) : output;
    if (wantsMp4)
      std::fprintf(stderr, "VideoCapture: no ffmpeg on PATH; writing PNG frames to %s/\n",
                   outputPath_.c_str());
    std::error_code error;
    fs::create_directories(Utf8Path(outputPath_), error);
    if (!fs::is_directory(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create the directory: %s\n",
                   outputPath_.c_str(), error.message().c_str());
      return false;
    }
    // A range shares its directory with the other ranges of the same capture.
    if (range ? !HoldsOnlyCaptureFiles(outputPath_) : !fs::is_empty(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] holds other files; capture into a new or empty directory\n",
                   outputPath_.c_str());
      return false;
    }
    // The range holding frame 0 writes the whole capture's music, for the join.
    if (firstFrame_ == 0 && !soundtrack_.Open(outputPath_ + "/music.wav", rate, channels))
      return false;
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
  if (!ReadFramePixels(frame.pixels.data(), OutputWidth(), OutputHeight())) {
    std::fprintf(stderr, "VideoCapture: cannot read the picture back\n");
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
  const double now = SteadySeconds();
  const int64_t done = framesDone_ - firstFrame_, total = endFrame_ - firstFrame_;
  double estimate = now - startSeconds_;  // a capture of one frame: what it took
  if (done > 1)
    estimate = firstFrameSeconds_ - startSeconds_ +
               double(total - 1) * (now - firstFrameSeconds_) / double(done - 1);
  // Below a bar that is redrawn in place, not after it.
  std::fprintf(stderr,
               "%sVideoCapture: about %s in all for %lld frames (%.1f a second, judged by the first %lld)\n",
               progressOnTerminal_ && lastProgressSeconds_ >= 0 ? "\n" : "",
               MinutesSeconds(estimate).c_str(), static_cast<long long>(total),
               double(total) / std::max(1e-6, estimate), static_cast<long long>(done));
  std::fflush(stderr);
}

void TVideoCapture::ShowProgress(bool last) {
  const double now = SteadySeconds();
  // Four updates a second on a terminal; in a log, a line every ten seconds.
  const double interval = progressOnTerminal_ ? 0.25 : 10.0;
  if (!last && lastProgressSeconds_ >= 0 && now - lastProgressSeconds_ < interval) return;
  lastProgressSeconds_ = now;
  const double elapsed = std::max(1e-6, now - startSeconds_);
  const int64_t done = framesDone_ - firstFrame_, total = endFrame_ - firstFrame_;
  const double framesPerSecond = double(done) / elapsed;
  const double left = framesPerSecond > 0 ? double(total - done) / framesPerSecond : 0.0;
  constexpr int BarWidth = 30;
  const int filled = total > 0 ? int(BarWidth * done / total) : BarWidth;
  std::fprintf(stderr, "%s[%s%s] %lld/%lld frames  %.1f fps  %s left%s",
               progressOnTerminal_ ? "\r" : "", std::string(size_t(filled), '#').c_str(),
               std::string(size_t(BarWidth - filled), '-').c_str(),
               static_cast<long long>(done), static_cast<long long>(total), framesPerSecond, MinutesSeconds(left).c_str(),
               progressOnTerminal_ && !last ? "" : "\n");
  std::fflush(stderr);
}

// The writer threads: each encodes a frame while the next ones draw, and frames leave in
// the order they were drawn, to ffmpeg's pipe or as PNG files with the soundtrack up to
// them. Until StopWriter only these threads touch the outputs, one frame's turn at a time.
void TVideoCapture::WriteFrames() {
  std::vector<uint8_t> png;
  for (;;) {
    size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return !writer_.ready.empty() || writer_.stop; });
      if (writer_.ready.empty()) return;  // stopped, and everything handed over is written
      slot = writer_.ready.front();
      writer_.ready.pop_front();
    }
    const TPendingFrame& frame = writer_.frames[slot];
    if (kind_ == TCaptureKind::PngDirectory)
      png = EncodePNG(frame.pixels.data(), OutputWidth(), OutputHeight(), 3, TPNGCompression::Fast);
    bool turn = false;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return writer_.nextToWrite == frame.number || writer_.failed; });
      turn = !writer_.failed;
    }
    bool written = turn;
    if (turn && kind_ == TCaptureKind::Mp4) {
      written = WriteToChild(encoder_, frame.pixels.data(), frame.pixels.size());
      if (!written) std::fprintf(stderr, "VideoCapture: ffmpeg stopped taking frames\n");
    } else if (turn) {
      // The soundtrack grows with the frames on disk, so after a failure both end together.
      written = WriteEncodedPng(outputPath_ + "/" + FrameFileName(frame.number), png) &&
                (firstFrame_ > 0 || WriteSoundtrackSpan(frame.number + 1));
    }
    {
      std::lock_guard<std::mutex> lock(writer_.lock);
      writer_.free.push_back(slot);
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
    if (ok && !FinishOutputFile(video_)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", outputPath_.c_str(),
                   FileErrorText(errno).c_str());
      ok = false;
    }
    if (!ok) AbandonOutputFile(video_);
  } else if (firstFrame_ == 0) {
    // A range that ends early still carries the whole capture's music for the join.
    if (ok && !interrupted && endFrame_ < totalFrames_) ok = WriteSoundtrackSpan(totalFrames_);
    ok = soundtrack_.Close() && ok;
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
        fps_, QuoteForShell(outputPath_ + "/%06d.png").c_str(),
        QuoteForShell(outputPath_ + "/music.wav").c_str(), QuoteForShell(joined).c_str());
    std::fflush(stdout);
  }
  return ok;
}
