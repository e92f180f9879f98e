/*
 * Formats a capture's timing for stderr: readings of a steady clock, durations as clock text, a
 * one-off estimate of the whole run and a progress bar. Each printer flushes stderr at once, so a
 * line shows even while frames are still being drawn.
 */
#include "runtime/CaptureProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string MinutesSeconds(double seconds) {
  // Negative times count as zero and rounding is to the nearest second, so 59.6 s prints as
  // "1:00".
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

void PrintCaptureEstimate(double startSeconds, double firstFrameSeconds, double now, int64_t done,
                          int64_t total, bool belowBar) {
  double estimate = now - startSeconds;  // a capture of one frame: what it took
  // The first frame's own cost is kept apart and the rest is scaled from the later frames' rate.
  // With start 0, first frame at 2 s, now 5 s, 4 done of 100: 2 + 99 * 3 / 3 = 101 s.
  if (done > 1)
    estimate = firstFrameSeconds - startSeconds +
               double(total - 1) * (now - firstFrameSeconds) / double(done - 1);
  std::fprintf(stderr,
               "%sVideoCapture: about %s in all for %lld frames (%.1f a second, judged by the first %lld)\n",
               belowBar ? "\n" : "", MinutesSeconds(estimate).c_str(), static_cast<long long>(total),
               double(total) / std::max(1e-6, estimate), static_cast<long long>(done));
  std::fflush(stderr);
}

void PrintCaptureBar(double elapsed, int64_t done, int64_t total, bool onTerminal, bool last) {
  const double framesPerSecond = double(done) / std::max(1e-6, elapsed);
  const double left = framesPerSecond > 0 ? double(total - done) / framesPerSecond : 0.0;
  constexpr int BarWidth = 30;
  // Integer scaling truncates: 15 of 60 frames fills 30 * 15 / 60 = 7 cells. A total of zero draws
  // a full bar.
  const int filled = total > 0 ? int(BarWidth * done / total) : BarWidth;
  // On a terminal the bar is redrawn in place; the newline comes only with the last bar, or after
  // every bar when stderr is not a terminal.
  std::fprintf(stderr, "%s[%s%s] %lld/%lld frames  %.1f fps  %s left%s", onTerminal ? "\r" : "",
               std::string(size_t(filled), '#').c_str(),
               std::string(size_t(BarWidth - filled), '-').c_str(), static_cast<long long>(done),
               static_cast<long long>(total), framesPerSecond, MinutesSeconds(left).c_str(),
               onTerminal && !last ? "" : "\n");
  std::fflush(stderr);
}
