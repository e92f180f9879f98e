#include "runtime/VideoCapture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Lumo2.h"
#include "runtime/FrameCapture.h"

extern char** environ;

namespace {
volatile sig_atomic_t interruptRequested = 0;  // set by the signal handler only

void OnInterrupt(int signalNumber) {
  interruptRequested = 1;
  // A second request ends the process the usual way.
  signal(signalNumber, SIG_DFL);
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool EndsWithMp4(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mp4";
}

// Single quotes for a POSIX shell: the printed command can be pasted as it is.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return name;
}

bool IsFrameFileName(const std::string& name) {
  return name.size() == 10 && name.compare(6, 4, ".png") == 0 &&
         std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= size_t(written);
  }
  return true;
}

std::string MinutesSeconds(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}
}  // namespace

std::string FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return "";
  const std::string directories = path;
  size_t start = 0;
  for (;;) {
    const size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end - start);
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

void InstallCaptureInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A dead encoder shows up as a failed write, not as a killed program.
  signal(SIGPIPE, SIG_IGN);
}

bool CaptureInterrupted() { return interruptRequested != 0; }

TVideoCapture::~TVideoCapture() {
  if (begun_) Finish(true);
}

bool TVideoCapture::Begin(const std::string& output, int32_t fps, int64_t totalFrames,
                          const TDecodedSound& music, int64_t firstFrame, int64_t endFrame) {
  namespace fs = std::filesystem;
  fps_ = fps;
  totalFrames_ = totalFrames;
  firstFrame_ = firstFrame;
  endFrame_ = endFrame < 0 ? totalFrames : endFrame;
  const bool range = firstFrame_ > 0 || endFrame_ < totalFrames_;
  framesDone_ = firstFrame_;
  music_ = &music;
  pixels_.resize(size_t(CaptureWidth) * CaptureHeight * 3);
  progressOnTerminal_ = isatty(STDERR_FILENO) == 1;
  const int32_t rate = music.Rate > 0 ? music.Rate : 44100;
  const int32_t channels = music.Channels > 0 ? music.Channels : 2;

  const bool wantsMp4 = EndsWithMp4(output);
  if (wantsMp4 && range) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    return false;
  }
  if (wantsMp4 && !FindProgramOnPath("ffmpeg").empty()) {
    kind_ = TCaptureKind::Mp4;
    outputPath_ = output;
    std::string pattern = (fs::temp_directory_path() / "kivera-capture-XXXXXX.wav").string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) {
      std::fprintf(stderr, "VideoCapture: cannot create a temporary file for the music\n");
      return false;
    }
    close(fd);
    temporaryWav_ = pattern;
    // ffmpeg reads its inputs ahead of the frames, so the whole soundtrack is there first.
    if (!soundtrack_.Open(temporaryWav_, rate, channels) || !WriteSoundtrackSpan(totalFrames_) ||
        !soundtrack_.Close()) {
      std::remove(temporaryWav_.c_str());
      return false;
    }
    if (!StartEncoder()) {
      std::remove(temporaryWav_.c_str());
      return false;
    }
  } else {
    kind_ = TCaptureKind::PngDirectory;
    outputPath_ = wantsMp4 ? output.substr(0, output.size() - 4) : output;
    if (wantsMp4)
      std::fprintf(stderr, "VideoCapture: no ffmpeg on PATH; writing PNG frames to %s/\n",
                   outputPath_.c_str());
    std::error_code error;
    fs::create_directories(outputPath_, error);
    if (!fs::is_directory(outputPath_, error)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create the directory\n",
                   outputPath_.c_str());
      return false;
    }
    // Frames of an earlier, longer capture would run on after this one's end.
    if (!range)
      for (const fs::directory_entry& entry : fs::directory_iterator(outputPath_, error))
        if (IsFrameFileName(entry.path().filename().string())) fs::remove(entry.path(), error);
    if (firstFrame_ == 0 && !soundtrack_.Open(outputPath_ + "/music.wav", rate, channels))
      return false;
  }
  begun_ = true;
  startSeconds_ = SteadySeconds();
  return true;
}

// The soundtrack up to the end of frame endFrame - 1: music sample i plays at i / rate
// seconds, the moment frame i * fps / rate is shown. Past the music's end, silence.
bool TVideoCapture::WriteSoundtrackSpan(int64_t endFrame) {
  const int32_t rate = music_->Rate > 0 ? music_->Rate : 44100;
  const int64_t endSample = endFrame * rate / fps_;
  const int64_t written = soundtrack_.FramesWritten();
  if (endSample <= written) return true;
  const int64_t fromMusic = std::max<int64_t>(0, std::min(endSample, music_->Frames()) - written);
  if (fromMusic > 0 &&
      !soundtrack_.Append(music_->Samples.data() + written * music_->Channels, fromMusic))
    return false;
  return soundtrack_.AppendSilence(endSample - written - fromMusic);
}

bool TVideoCapture::StartEncoder() {
  const std::string ffmpeg = FindProgramOnPath("ffmpeg");
  const std::string size = std::to_string(CaptureWidth) + "x" + std::to_string(CaptureHeight);
  const std::string rate = std::to_string(fps_);
  // -shortest: an interrupted capture ends with its last frame, not with the music.
  const std::vector<std::string> arguments = {
      ffmpeg,   "-hide_banner", "-loglevel", "error",   "-nostats", "-y",
      "-f",     "rawvideo",     "-pix_fmt",  "rgb24",   "-video_size", size,
      "-framerate", rate,       "-i",        "pipe:0",  "-i",       temporaryWav_,
      "-map",   "0:v:0",        "-map",      "1:a:0",   "-c:v",     "libx264",
      "-preset", "fast",        "-crf",      "18",      "-pix_fmt", "yuv420p",
      "-c:a",   "aac",          "-b:a",      "192k",    "-shortest", "-movflags",
      "+faststart", outputPath_};
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "VideoCapture: cannot make a pipe for ffmpeg\n");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  // Its own process group: Ctrl+C in the terminal reaches only us, and we end the file.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeEnds[0]);
  if (result != 0) {
    close(pipeEnds[1]);
    std::fprintf(stderr, "VideoCapture: [%s] cannot start: %s\n", ffmpeg.c_str(),
                 std::strerror(result));
    return false;
  }
  encoderPid_ = pid;
  encoderInput_ = pipeEnds[1];
  return true;
}

bool TVideoCapture::StopEncoder() {
  if (encoderInput_ >= 0) close(encoderInput_);
  encoderInput_ = -1;
  if (encoderPid_ < 0) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(encoderPid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  encoderPid_ = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "VideoCapture: ffmpeg failed (%s %d)\n",
                 waited >= 0 && WIFSIGNALED(status) ? "signal" : "exit code",
                 waited >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    return false;
  }
  return true;
}

bool TVideoCapture::AddFrame() {
  if (!begun_ || framesDone_ >= endFrame_) return false;
  if (!ReadFramePixels(pixels_.data(), CaptureWidth, CaptureHeight)) {
    std::fprintf(stderr, "VideoCapture: cannot read the picture back\n");
    return false;
  }
  if (kind_ == TCaptureKind::Mp4) {
    if (!WriteAll(encoderInput_, pixels_.data(), pixels_.size())) {
      std::fprintf(stderr, "VideoCapture: ffmpeg stopped taking frames\n");
      return false;
    }
  } else {
    if (!WritePng(outputPath_ + "/" + FrameFileName(framesDone_), pixels_.data(), CaptureWidth,
                  CaptureHeight))
      return false;
    if (firstFrame_ == 0 && !WriteSoundtrackSpan(framesDone_ + 1)) return false;
  }
  ++framesDone_;
  ShowProgress(false);
  return true;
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

bool TVideoCapture::Finish(bool interrupted) {
  if (!begun_) return false;
  begun_ = false;
  ShowProgress(true);
  const double seconds = SteadySeconds() - startSeconds_;
  bool ok = true;
  if (kind_ == TCaptureKind::Mp4) {
    ok = StopEncoder() && framesDone_ > 0;
    std::remove(temporaryWav_.c_str());
  } else if (firstFrame_ == 0) {
    // A range that ends early still carries the whole capture's music for the join.
    if (!interrupted && endFrame_ < totalFrames_) ok = WriteSoundtrackSpan(totalFrames_);
    ok = soundtrack_.Close() && ok;
  }
  const int64_t written = framesDone_ - firstFrame_;
  const double videoSeconds = double(written) / fps_;
  std::fprintf(stderr, "VideoCapture: %s%lld frames (%.2f s of video at %d fps) in %s, %.1f frames a second\n",
               interrupted ? "interrupted; kept " : "", static_cast<long long>(written),
               videoSeconds, fps_, outputPath_.c_str(),
               seconds > 0 ? double(written) / seconds : 0.0);
  if (kind_ == TCaptureKind::PngDirectory && written > 0 && firstFrame_ == 0 &&
      endFrame_ == totalFrames_) {
    const std::string joined = outputPath_ + ".mp4";
    std::printf(
        "ffmpeg -framerate %d -i %s -i %s -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p "
        "-c:a aac -b:a 192k -shortest %s\n",
        fps_, ShellQuote(outputPath_ + "/%06d.png").c_str(),
        ShellQuote(outputPath_ + "/music.wav").c_str(), ShellQuote(joined).c_str());
    std::fflush(stdout);
  }
  return ok;
}
