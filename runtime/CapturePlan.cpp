#include "runtime/CapturePlan.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/Files.h"
#include "runtime/TimeControl.h"

int CheckScreenshotOutputs(const TDemoOptions& options) {
  for (const TScreenshot& shot : options.screenshots) {
    const std::string& path = shot.path;
    if (!CanCreateOutputFile(path)) {
      std::fprintf(stderr, "kivera6-invitro: cannot write %s: %s\n", path.c_str(),
                   FileErrorText(errno).c_str());
      return 1;
    }
  }
  return 0;
}

int CheckFrameExists(float time) {
  // The last frame the track lets the loop draw, at fixed 60 Hz steps: a later time is
  // never reached, and that is known now rather than after stepping through the whole demo.
  constexpr int64_t DayOfFrames = int64_t(60) * 86400;
  const int64_t limit = std::min<int64_t>(DayOfFrames, int64_t(std::max(0.0f, time) * 60) + 2);
  bool endsByItself = false;
  float lastTime = 0;
  CountCaptureFrames(60, limit, endsByItself, &lastTime);
  if (endsByItself && time > lastTime) {
    // Both rounded alike, to the fewest decimals (two at least) that tell them apart.
    int decimals = 2;
    auto text = [&](float seconds) {
      char digits[64];
      std::snprintf(digits, sizeof digits, "%.*f", decimals, double(seconds));
      return std::string(digits);
    };
    while (decimals < 6 && text(time) == text(lastTime)) ++decimals;
    std::fprintf(stderr, "kivera6-invitro: no frame at %s s: the demo ends at %s s\n",
                 text(time).c_str(), text(lastTime).c_str());
    return 1;
  }
  return 0;
}

int CheckScreenshotTimes(const TDemoOptions& options) {
  return CheckFrameExists(options.screenshots.back().time);
}

bool BeginCapture(const TDemoOptions& options, TSoundStream*& music, TVideoCapture& capture) {
  const int32_t fps = options.captureFps;
  // The same decoder and rate as the live demo's, so the file sounds the same.
  music = OpenSoundStream("music.mp3", CaptureSoundRate);
  if (!music) std::fprintf(stderr, "kivera6-invitro: capturing with a silent soundtrack\n");
  const int64_t musicFrames = music ? SoundStreamFrames(music) : 0;
  int64_t limit = int64_t(fps) * LongestSeconds;
  if (options.captureSeconds > 0)
    // A thousandth of a frame of slack: "0.05" is not exactly 3 frames at 60 in a float.
    limit = std::max<int64_t>(1, int64_t(std::ceil(double(options.captureSeconds) * fps - 1e-3)));
  bool endsByItself = false;
  int64_t total = limit;
  int64_t loopFrames = 0;
  if (options.loop) {
    // As long as --duration asks; each loop is the demo's frames and the black one of part 8
    // that ends them.
    loopFrames = CountCaptureFrames(fps, int64_t(fps) * LongestSeconds, endsByItself) + 1;
    if (!endsByItself) loopFrames = 0;  // a track that never ends never starts again
  } else {
    total = CountCaptureFrames(fps, limit, endsByItself);
  }
  if (!endsByItself && options.captureSeconds <= 0) {
    // A track with fewer than eight parts never ends; the music is the next best end.
    if (musicFrames == 0) {
      std::fprintf(stderr, "kivera6-invitro: the sync track never ends; give --duration S\n");
      return false;
    }
    total = (musicFrames * fps + CaptureSoundRate - 1) / CaptureSoundRate;
    std::fprintf(stderr, "kivera6-invitro: the sync track never ends; capturing the music's %.2f s\n",
                 double(musicFrames) / CaptureSoundRate);
  }
  if (total <= 0) {
    std::fprintf(stderr, "kivera6-invitro: the demo has no frame to capture\n");
    return false;
  }
  int64_t end = total;
  if (options.framesGiven) {
    if (options.firstFrame >= total) {
      std::fprintf(stderr, "kivera6-invitro: --frames %lld:%lld starts past the capture's %lld frames\n",
                   static_cast<long long>(options.firstFrame),
                   static_cast<long long>(options.lastFrame), static_cast<long long>(total));
      return false;
    }
    end = std::min(total, options.lastFrame + 1);
  }
  capture.SetEncoderPreset(options.encoderPreset);
  return capture.Begin(options.captureOutput, fps, total, music, options.firstFrame, end,
                       loopFrames);
}
